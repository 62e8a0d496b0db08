/*
 * Runs List, Get and Delete against a fresh Store in each test, with rows written through
 * WriteSQLite or Persist and then bent into shape with raw SQL. The two reads share one contract:
 * an absent database is an empty store, while a database that cannot be read is an error whose
 * prefix names the failing step. Delete works on the row first and the folder second, so a failed
 * row step has to leave the folder standing. Its result keeps two facts apart, whether a row went
 * and whether anything failed.
 */
#include "automation/list.hpp"

#include <gmock/gmock.h>

#include <sqlite3.h>

#include <filesystem>

#include "automation/store_kit.hpp"

using namespace quarn::automation;
using namespace quarn::automation::testing;
namespace fs = std::filesystem;
using quarn::testkit::write_file;

namespace {

// Makes an SQL string literal by doubling each single quote, so it's becomes 'it''s'. Double
// quotes and backslashes pass through unchanged, which the JSON samples below rely on.
std::string sql_text(std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

}  // namespace

TEST(List, NoDatabaseIsAnEmptyStore) {
    Store s;
    auto list = List(s.codex);
    ASSERT_TRUE(list) << list.error();
    EXPECT_TRUE(list->empty());
    // The result has two layers: the outer one says whether the lookup worked, the inner one
    // whether a record was found. An unknown id is a success holding nothing.
    auto got = Get(s.codex, "x");
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    // A read must leave no trace: opening with creation allowed would leave a new folder or an
    // empty database behind.
    EXPECT_FALSE(fs::exists(s.codex + "/sqlite"));
}

// Zero means no next run and goes last, although as a number it belongs between -7 and 10. A
// negative time is still a real time and sorts first. The rows go in out of order, so insertion
// order cannot pass for the sorted one.
TEST(List, OrdersByNextRunWithNoneLast) {
    Store s;
    struct Row {
        const char* id;
        std::int64_t next;
    };
    for (Row r : {Row{"none", 0}, Row{"late", 5000}, Row{"negative", -7}, Row{"early", 10}}) {
        Automation a = sample(r.id);
        a.NextRunAtMs = r.next;
        ASSERT_TRUE(a.WriteSQLite(s.db));
    }
    sql(s.db, "UPDATE automations SET last_run_at=123 WHERE id='late'");
    auto list = List(s.codex);
    ASSERT_TRUE(list) << list.error();
    std::vector<std::string> ids;
    for (const auto& summary : *list) ids.push_back(summary.ID);
    EXPECT_EQ(ids, (std::vector<std::string>{"negative", "early", "late", "none"}));
    EXPECT_EQ((*list)[2].LastRunAtMs, 123);
    EXPECT_EQ((*list)[3].NextRunAtMs, 0);
    EXPECT_EQ((*list)[0].Name, "Daily standup notes");
    EXPECT_EQ((*list)[0].Status, "ACTIVE");
    EXPECT_EQ((*list)[0].RRule, "FREQ=DAILY;BYHOUR=9;BYMINUTE=0");
}

// An existing database without the table is a failure, not an empty store. The same SQLite message
// comes back under three prefixes, one for each operation.
TEST(List, DatabaseWithoutTheTable) {
    Store s;
    fs::create_directories(s.codex + "/sqlite");
    sql(s.db, "CREATE TABLE other (x)");
    auto list = List(s.codex);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), "query automations: no such table: automations");
    auto got = Get(s.codex, "x");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "scan: no such table: automations");
    fs::create_directories(s.dir("x"));
    auto gone = Delete(s.codex, "x");
    EXPECT_FALSE(gone.deleted);
    EXPECT_EQ(gone.error, "delete row: no such table: automations");
    // The row delete failed, so the folder has to survive; otherwise an error would leave the
    // automation half removed.
    EXPECT_TRUE(fs::exists(s.dir("x")));
}

// SQLite cannot open a directory as a database. The open failure is reported under the prefix of
// the statement that needed it, and only that prefix is compared because the rest is SQLite's own
// wording.
TEST(List, UnopenableDatabaseFailsUnderTheFirstStatement) {
    Store s;
    fs::create_directories(s.db);  // a folder where the file belongs
    fs::create_directories(s.dir("x"));
    auto list = List(s.codex);
    ASSERT_FALSE(list);
    EXPECT_THAT(list.error(), ::testing::StartsWith("query automations: "));
    auto got = Get(s.codex, "x");
    ASSERT_FALSE(got);
    EXPECT_THAT(got.error(), ::testing::StartsWith("scan: "));
    auto gone = Delete(s.codex, "x");
    EXPECT_FALSE(gone.deleted);
    ASSERT_TRUE(gone.error);
    EXPECT_THAT(*gone.error, ::testing::StartsWith("delete row: "));
    EXPECT_TRUE(fs::exists(s.dir("x")));
}

TEST(List, NullInATextColumnIsAScanError) {
    Store s;
    fs::create_directories(s.codex + "/sqlite");
    // A table of Codex's own making whose text columns allow NULL.
    sql(s.db,
        "CREATE TABLE automations (id TEXT PRIMARY KEY, name TEXT, prompt TEXT, status TEXT, next_run_at INTEGER, "
        "last_run_at INTEGER, cwds TEXT, rrule TEXT, model TEXT, reasoning_effort TEXT, created_at INTEGER, "
        "updated_at INTEGER, target_type TEXT, project_id TEXT)");
    // The table has to exist before this write, so that the row lands in columns that accept the
    // NULLs set below.
    ASSERT_TRUE(sample("x").WriteSQLite(s.db));
    sql(s.db, "UPDATE automations SET name=NULL");
    auto list = List(s.codex);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), "scan: column name is NULL");
    auto got = Get(s.codex, "x");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "scan: column name is NULL");
    // The name gets a value again, because its NULL would be reported first and hide the one in
    // cwds.
    sql(s.db, "UPDATE automations SET name='n', cwds=NULL");
    got = Get(s.codex, "x");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "scan: column cwds is NULL");
}

TEST(Get, ReadsTheRecordBack) {
    Store s;
    Automation a = sample("x");
    // Angle brackets, an ampersand, a non-ASCII letter and a newline are characters that JSON
    // writers may escape, so the folders must come back equal after a round trip through the
    // stored text.
    a.Cwds = {"/p<q", "/r&s", "é\n"};
    // An empty model has to come back as an empty string; it is not treated like a NULL column.
    a.Model = "";
    ASSERT_TRUE(a.WriteSQLite(s.db));
    sql(s.db, "UPDATE automations SET last_run_at=99");
    auto got = Get(s.codex, "x");
    ASSERT_TRUE(got) << got.error();
    ASSERT_TRUE(*got);
    const Automation& b = **got;
    EXPECT_EQ(b.ID, "x");
    EXPECT_EQ(b.Name, a.Name);
    EXPECT_EQ(b.Prompt, a.Prompt);
    EXPECT_EQ(b.Status, a.Status);
    EXPECT_EQ(b.RRule, a.RRule);
    EXPECT_EQ(b.Model, "");
    EXPECT_EQ(b.ReasoningEffort, a.ReasoningEffort);
    EXPECT_EQ(b.TargetType, a.TargetType);
    EXPECT_EQ(b.ProjectID, a.ProjectID);
    EXPECT_EQ(b.Cwds, a.Cwds);
    EXPECT_EQ(b.NextRunAtMs, a.NextRunAtMs);
    EXPECT_EQ(b.CreatedAtMs, a.CreatedAtMs);
    EXPECT_EQ(b.UpdatedAtMs, a.UpdatedAtMs);

    auto missing = Get(s.codex, "y");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

// Text that is not a JSON array gives no folders instead of an error, and inside an array the
// items that are not strings are dropped: [1,"/b",null] leaves just /b. The first sample is the
// four-letter text null, unlike an SQL NULL, which fails the scan.
TEST(Get, CwdsThatAreNotAnArrayReadAsEmpty) {
    Store s;
    ASSERT_TRUE(sample("x").WriteSQLite(s.db));
    for (const char* cwds : {"null", "not json", "{\"a\":1}", "\"/a\"", "[1,\"/b\",null]"}) {
        SCOPED_TRACE(cwds);
        sql(s.db, "UPDATE automations SET cwds=" + sql_text(cwds));
        auto got = Get(s.codex, "x");
        ASSERT_TRUE(got) << got.error();
        ASSERT_TRUE(*got);
        EXPECT_EQ((*got)->Cwds,
                  std::string(cwds).starts_with("[") ? std::vector<std::string>{"/b"} : std::vector<std::string>{});
    }
}

// Covers the three ways an automation can exist. The deleted flag speaks for the row alone:
// folder-only reports false without an error even though its folder is gone, and row-only succeeds
// with no folder to remove.
TEST(Delete, RowAndFolder) {
    Store s;
    ASSERT_TRUE(sample("both").Persist(s.codex));
    ASSERT_TRUE(sample("row-only").WriteSQLite(s.db));
    fs::create_directories(s.dir("folder-only"));
    write_file(s.dir("folder-only") + "/automation.toml", "x");

    auto both = Delete(s.codex, "both");
    EXPECT_TRUE(both.deleted);
    EXPECT_FALSE(both.error);
    EXPECT_FALSE(fs::exists(s.dir("both")));

    auto row_only = Delete(s.codex, "row-only");
    EXPECT_TRUE(row_only.deleted);
    EXPECT_FALSE(row_only.error);

    auto folder_only = Delete(s.codex, "folder-only");
    EXPECT_FALSE(folder_only.deleted);
    EXPECT_FALSE(folder_only.error);
    EXPECT_FALSE(fs::exists(s.dir("folder-only")));
    EXPECT_EQ(sql(s.db, "SELECT count(*) FROM automations"), "0\n");
    EXPECT_TRUE(fs::exists(s.codex + "/automations"));
}

// The nested folder makes the removal recursive, and the last check shows that Delete does not
// create a database just to find no row in it.
TEST(Delete, WithoutDatabaseStillRemovesTheFolder) {
    Store s;
    fs::create_directories(s.dir("x") + "/inner");
    auto gone = Delete(s.codex, "x");
    EXPECT_FALSE(gone.deleted);
    EXPECT_FALSE(gone.error);
    EXPECT_FALSE(fs::exists(s.dir("x")));
    EXPECT_FALSE(fs::exists(s.db));
}

// An id becomes a folder name, so an empty one or a dot would point at the automations folder
// itself and two dots at its parent. Such ids must be refused before either the row or a folder is
// touched.
TEST(Delete, RefusesIdsThatAreNotOneComponent) {
    Store s;
    ASSERT_TRUE(sample("keep").Persist(s.codex));
    fs::create_directories(s.codex + "/automations/a");
    // The explicit length 3 keeps the zero byte inside the string. Without it the id would end at
    // "a", a valid name whose folder exists here and would be deleted.
    for (std::string id : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                           std::string("../keep"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(id);
        auto refused = Delete(s.codex, id);
        EXPECT_FALSE(refused.deleted);
        ASSERT_TRUE(refused.error);
        EXPECT_THAT(*refused.error, ::testing::HasSubstr("invalid automation id"));
    }
    EXPECT_TRUE(fs::exists(s.dir("keep")));
    EXPECT_TRUE(fs::exists(s.codex + "/automations/a"));
    EXPECT_EQ(sql(s.db, "SELECT count(*) FROM automations"), "1\n");
}

TEST(Delete, LockedDatabaseKeepsRowAndFolder) {
    Store s;
    ASSERT_TRUE(sample("x").Persist(s.codex));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(s.db.c_str(), &other), SQLITE_OK);
    // Opening a connection takes no lock by itself; this statement does, and it holds until the
    // ROLLBACK below, so Delete meets a busy database.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto gone = Delete(s.codex, "x");
    EXPECT_FALSE(gone.deleted);
    EXPECT_EQ(gone.error, "delete row: database is locked");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(fs::exists(s.dir("x")));
}

// Only a path that surely holds no database counts as absent. Any other stat failure leaves open
// whether a row exists, so Delete stops before the folder.
TEST(Delete, DatabaseThatCannotBeLookedAtKeepsTheFolder) {
    Store s;
    fs::create_directories(s.dir("x"));
    fs::create_symlink("sqlite", s.codex + "/sqlite");  // a loop: stat of sqlite/codex-dev.db gives ELOOP
    auto gone = Delete(s.codex, "x");
    EXPECT_FALSE(gone.deleted);
    ASSERT_TRUE(gone.error);
    EXPECT_THAT(*gone.error, ::testing::StartsWith("delete row: stat "));
    EXPECT_TRUE(fs::exists(s.dir("x")));
}

// With a plain file in the middle of the path no database can exist below it, so this counts as
// absent, unlike the symlink loop above, and the folder is removed.
TEST(Delete, FileWhereTheDatabaseFolderBelongsCountsAsNoDatabase) {
    Store s;
    fs::create_directories(s.dir("x"));
    write_file(s.codex + "/sqlite", "a file where the folder belongs");  // stat gives ENOTDIR
    auto gone = Delete(s.codex, "x");
    EXPECT_FALSE(gone.deleted);
    EXPECT_FALSE(gone.error);
    EXPECT_FALSE(fs::exists(s.dir("x")));
}
