/*
 * Checks the two places an automation is kept, the automation.toml in its own folder and a row in
 * an SQLite table, and Persist, which writes both. WriteTOMLFile and WriteSQLite are first tested
 * alone for content, permissions, competing writers and the error prefix of each failing step. The
 * Persist tests then show that a row is kept only if its file could be written. Many cases put a
 * file where a folder belongs, or the reverse, to make one chosen step fail. Rows are read with
 * plain SQL, so the checks do not depend on the code that wrote them.
 */
#include "automation/storage.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "automation/cwds_json.hpp"
#include "automation/store_kit.hpp"

using namespace quarn::automation;
using namespace quarn::automation::testing;
namespace fs = std::filesystem;
using quarn::testkit::read_file;
using quarn::testkit::write_file;

// The umask belongs to the whole process, and another test sets a different one, so a test that
// checks modes sets its own first. With 022 folders get 0777 less 022, which is 0755, and files
// 0666 less 022, which is 0644.
TEST(WriteTOMLFile, WritesIntoTheAutomationsFolder) {
    ::umask(022);
    Store s;
    std::string dir = s.codex + "/automations";
    // The trailing slash must not show up as a double slash in the returned path.
    auto path = sample().WriteTOMLFile(dir + "/");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, dir + "/quarn-4e1b9d07a2c6f385/automation.toml");
    EXPECT_EQ(read_file(*path), sample().ToTOML());
    EXPECT_EQ(mode_of(dir), 0755u);
    EXPECT_EQ(mode_of(dir + "/quarn-4e1b9d07a2c6f385"), 0755u);
    EXPECT_EQ(mode_of(*path), 0644u);

    // A second, shorter write replaces everything; the mode the user gave the file stays.
    ::chmod(path->c_str(), 0600);
    // The filler is longer than the record written next, so any bytes left over from the old
    // content would show in the comparison.
    write_file(*path, std::string(4096, '#'));
    ::chmod(path->c_str(), 0600);
    Automation shorter = sample();
    shorter.Prompt = "p";
    ASSERT_TRUE(shorter.WriteTOMLFile(dir));
    EXPECT_EQ(read_file(*path), shorter.ToTOML());
    EXPECT_EQ(mode_of(*path), 0600u);
    // Counts the entries of the folder: only automation.toml may be there.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/quarn-4e1b9d07a2c6f385"), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

// Two calls writing one id at once: the file ends whole, as one of them wrote it, with nothing left over.
TEST(WriteTOMLFile, SimultaneousWritesNeverMix) {
    Store s;
    std::string dir = s.codex + "/automations";
    std::vector<Automation> versions;
    for (int i = 0; i < 4; ++i) {
        Automation a = sample("same");
        // Each version has its own letter and length, 20000 a's up to 41000 d's, so a file mixed
        // from two of them, or cut short, equals none.
        a.Prompt = std::string(20000 + i * 7000, static_cast<char>('a' + i));
        versions.push_back(a);
    }
    std::vector<std::thread> writers;
    // Atomic because all four threads may count failures at once.
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                if (!versions[static_cast<std::size_t>(i)].WriteTOMLFile(dir)) ++failures;
        });
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(failures, 0);
    std::string text = read_file(s.dir("same") + "/automation.toml");
    bool whole = false;
    // Any of the four may be the last to finish, so the file has to equal one of them, whichever
    // it is.
    for (const auto& v : versions) whole = whole || text == v.ToTOML();
    EXPECT_TRUE(whole);
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir("same")), fs::directory_iterator()), 1);
}

// With 027 folders become 0750 and files 0640, so the modes come from the umask and are not forced
// to fixed values.
TEST(WriteTOMLFile, ModesFollowTheUmask) {
    ::umask(027);
    Store s;
    auto path = sample("x").WriteTOMLFile(s.codex + "/automations");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(mode_of(s.codex + "/automations"), 0750u);
    EXPECT_EQ(mode_of(s.dir("x")), 0750u);
    EXPECT_EQ(mode_of(*path), 0640u);
}

TEST(WriteTOMLFile, Failures) {
    Store s;
    std::string dir = s.codex + "/automations";
    // None of these is one plain folder name: joined to the automations folder they would name
    // that folder itself, its parent or a nested path.
    for (const char* id : {"", ".", "..", "a/b", "/", "../x"}) {
        SCOPED_TRACE(id);
        auto path = sample(id).WriteTOMLFile(dir);
        ASSERT_FALSE(path);
        EXPECT_THAT(path.error(), ::testing::HasSubstr("invalid automation id"));
    }
    // The length keeps the NUL inside the id; a C string would end after the a and pass as a valid
    // id.
    auto nul = sample(std::string("a\0b", 3)).WriteTOMLFile(dir);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(), R"(invalid automation id "a\x00b": must be one plain path component)");
    // All the refusals above came before any folder was made.
    EXPECT_FALSE(fs::exists(dir));

    write_file(dir + "/blocked", "a file where the folder belongs");
    auto blocked = sample("blocked").WriteTOMLFile(dir);
    ASSERT_FALSE(blocked);
    EXPECT_THAT(blocked.error(), ::testing::StartsWith("mkdir automation dir: "));

    // A folder under the file's own name lets the folder step succeed and makes the file step
    // fail. The count below shows that the failed write leaves no temporary file.
    fs::create_directories(dir + "/folder/automation.toml");
    auto folder = sample("folder").WriteTOMLFile(dir);
    ASSERT_FALSE(folder);
    EXPECT_THAT(folder.error(), ::testing::StartsWith("write automation.toml: "));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/folder"), fs::directory_iterator()), 1);
}

TEST(WriteSQLite, TheTableStatementAsSent) {
    // Compared byte for byte, including the leading line break, because SQLite keeps the
    // statement's text in its schema table, as checked further down.
    EXPECT_EQ(automations_table_sql,
              "\nCREATE TABLE IF NOT EXISTS automations (\n"
              "  id TEXT PRIMARY KEY,\n"
              "  name TEXT NOT NULL,\n"
              "  prompt TEXT NOT NULL,\n"
              "  status TEXT NOT NULL DEFAULT 'ACTIVE',\n"
              "  next_run_at INTEGER,\n"
              "  last_run_at INTEGER,\n"
              "  cwds TEXT NOT NULL DEFAULT '[]',\n"
              "  rrule TEXT NOT NULL DEFAULT 'FREQ=HOURLY;INTERVAL=24;BYMINUTE=0',\n"
              "  model TEXT,\n"
              "  reasoning_effort TEXT,\n"
              "  created_at INTEGER NOT NULL,\n"
              "  updated_at INTEGER NOT NULL,\n"
              "  target_type TEXT,\n"
              "  project_id TEXT\n"
              ")");
    EXPECT_EQ(automations_table_sql.size(), 441u);
    // The upsert has thirteen columns and thirteen placeholders. last_run_at is absent altogether
    // and created_at is missing from the update part, so a second write of an id leaves both as
    // stored.
    EXPECT_EQ(upsert_automation_sql,
              "\nINSERT INTO automations\n"
              "  (id, name, prompt, status, next_run_at, cwds, rrule, model, reasoning_effort, created_at, updated_at, "
              "target_type, project_id)\n"
              "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)\n"
              "ON CONFLICT(id) DO UPDATE SET\n"
              "  name=excluded.name, prompt=excluded.prompt, status=excluded.status,\n"
              "  next_run_at=excluded.next_run_at, cwds=excluded.cwds, rrule=excluded.rrule,\n"
              "  model=excluded.model, reasoning_effort=excluded.reasoning_effort,\n"
              "  updated_at=excluded.updated_at, target_type=excluded.target_type, project_id=excluded.project_id");
    EXPECT_EQ(upsert_automation_sql.size(), 533u);

    ::umask(022);
    Store s;
    ASSERT_TRUE(sample().WriteSQLite(s.db));
    EXPECT_EQ(mode_of(s.codex + "/sqlite"), 0755u);
    // SQLite stores the statement without the leading line break and without IF NOT EXISTS, but
    // keeps the text from the opening parenthesis on as sent. The expected text is rebuilt that
    // way.
    std::string stored =
        "CREATE TABLE automations (" + std::string(automations_table_sql.substr(
                                           std::string_view("\nCREATE TABLE IF NOT EXISTS automations (").size()));
    EXPECT_EQ(sql(s.db, "SELECT sql FROM sqlite_master WHERE type='table' AND name='automations'"), stored + "\n");
}

TEST(WriteSQLite, RowColumnsAndUpsert) {
    Store s;
    Automation a = sample();
    // Zero stands for no next run and is stored as NULL, as is the empty model.
    a.NextRunAtMs = 0;
    a.Model = "";
    ASSERT_TRUE(a.WriteSQLite(s.db));
    // quote() prints NULL and an empty text differently, which plain output might not.
    EXPECT_EQ(
        sql(s.db,
            "SELECT id,name,status,quote(next_run_at),quote(last_run_at),cwds,typeof(cwds),rrule,"
            "quote(model),reasoning_effort,created_at,updated_at,target_type,project_id FROM automations"),
        "quarn-4e1b9d07a2c6f385|Daily standup notes|ACTIVE|NULL|NULL|[\"/Users/dev/projects/shop\"]|text|"
        "FREQ=DAILY;BYHOUR=9;BYMINUTE=0|NULL|high|1772414130250|1772414130250|project|/Users/dev/projects/shop\n");

    // The write does not set this column, so the test fills it by hand to see that the upsert
    // below keeps it.
    sql(s.db, "UPDATE automations SET last_run_at=1700000000000");
    // Has the same id as the first record, so this write takes the update path.
    Automation b = sample();
    b.Name = "";
    b.Status = "";
    b.Prompt = "second";
    // These columns may be null, so their empty texts become NULL, whereas the empty name and
    // status above are stored as ''.
    b.ReasoningEffort = b.TargetType = b.ProjectID = "";
    b.Model = "gpt";
    b.Cwds = {};
    // Only zero turns into NULL; a negative time is stored as it is.
    b.NextRunAtMs = -5;
    // Must not arrive in the row: created_at stays at 1772414130250, while updated_at becomes 2.
    b.CreatedAtMs = 1;
    b.UpdatedAtMs = 2;
    ASSERT_TRUE(b.WriteSQLite(s.db));
    EXPECT_EQ(sql(s.db,
                  "SELECT count(*),quote(name),quote(status),prompt,next_run_at,last_run_at,cwds,model,"
                  "quote(reasoning_effort),created_at,updated_at,quote(target_type),quote(project_id) "
                  "FROM automations"),
              "1|''|''|second|-5|1700000000000|[]|gpt|NULL|1772414130250|2|NULL|NULL\n");
}

TEST(WriteSQLite, CwdsJsonReadsBackWithSqliteJson) {
    const std::string tricky = std::string("q\"b\\ \b\f\n\r\t \x01\x1f <>& \u2028\u2029 \x7f é 😀 \xff");
    EXPECT_EQ(encode_cwds({}), "[]");
    EXPECT_EQ(encode_cwds({"/a", "/b"}), R"(["/a","/b"])");
    EXPECT_EQ(encode_cwds({tricky}),
              "[\"q\\\"b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f \\u003c\\u003e\\u0026 \\u2028\\u2029 \x7f é 😀 \\ufffd\"]");

    Store s;
    Automation a = sample();
    a.Cwds = {tricky, "/p<q"};
    ASSERT_TRUE(a.WriteSQLite(s.db));
    // The same as tricky except for the last byte, which reads back as U+FFFD in UTF-8.
    std::string repaired = std::string("q\"b\\ \b\f\n\r\t \x01\x1f <>& \u2028\u2029 \x7f é 😀 \xEF\xBF\xBD");
    std::string hex;
    // Hex keeps control characters and line breaks out of the compared output. The digits are
    // upper-case to match SQLite's hex(), and the unsigned type keeps bytes above 0x7F from
    // turning negative.
    for (unsigned char c : repaired) hex += fmt::format("{:02X}", c);
    EXPECT_EQ(sql(s.db,
                  "SELECT json_valid(cwds), json_array_length(cwds), hex(json_extract(cwds,'$[0]')), "
                  "json_extract(cwds,'$[1]') FROM automations"),
              "1|2|" + hex + "|/p<q\n");
    EXPECT_EQ(decode_cwds(encode_cwds(a.Cwds)), (std::vector<std::string>{repaired, "/p<q"}));
}

TEST(WriteSQLite, LeavesAForeignTableAlone) {
    Store s;
    fs::create_directories(s.codex + "/sqlite");
    // A table of this name that lacks most columns. CREATE TABLE IF NOT EXISTS accepts it, so the
    // failure shows up only at the upsert, and the table must not be altered to fit.
    sql(s.db, "CREATE TABLE automations (id TEXT PRIMARY KEY, name TEXT)");
    auto written = sample().WriteSQLite(s.db);
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(), ::testing::StartsWith("upsert automation: "));
    EXPECT_EQ(sql(s.db, "SELECT sql FROM sqlite_master WHERE type='table'"),
              "CREATE TABLE automations (id TEXT PRIMARY KEY, name TEXT)\n");
}

TEST(WriteSQLite, FailuresCarryTheirStep) {
    Store s;
    // The obstacles come in the order of the steps: first the folder cannot be made, then the
    // database cannot be opened, then its content is not a database. Each one is removed before
    // the next.
    write_file(s.codex + "/sqlite", "not a folder");
    auto blocked = sample().WriteSQLite(s.db);
    ASSERT_FALSE(blocked);
    EXPECT_THAT(blocked.error(), ::testing::StartsWith("mkdir sqlite dir: "));

    fs::remove(s.codex + "/sqlite");
    fs::create_directories(s.db);  // a folder where the database file belongs
    // Opening the database has no prefix of its own; its failure is reported under the table step.
    auto unopenable = sample().WriteSQLite(s.db);
    ASSERT_FALSE(unopenable);
    EXPECT_THAT(unopenable.error(), ::testing::StartsWith("ensure table: "));

    fs::remove(s.db);
    // SQLite opens such a file without complaint and notices the missing header only when the
    // first statement reads it.
    write_file(s.db, std::string(4096, 'x'));
    auto garbage = sample().WriteSQLite(s.db);
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error(), "ensure table: file is not a database");
}

// Another connection's write lock is waited for; one held past the busy timeout fails the statement
// that met it, under its prefix.
TEST(WriteSQLite, WaitsForAnotherWriter) {
    Store s;
    ASSERT_TRUE(sample().WriteSQLite(s.db));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(s.db.c_str(), &other), SQLITE_OK);

    // BEGIN IMMEDIATE takes the write lock at once, so the other thread's write cannot go through
    // until the COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE automations SET name='held'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    Automation renamed = sample();
    renamed.Name = "written after the lock";
    // Starts as a failure, so the check after the join passes only if the thread has stored a
    // success.
    quarn::Result<void> waited = quarn::fail("not run");
    std::thread writer([&] { waited = renamed.WriteSQLite(s.db); });
    // Gives the thread time to run into the lock. If it starts later than this, the write still
    // succeeds, only without having waited.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // The join must come before waited is read, because the thread writes to it.
    writer.join();
    EXPECT_TRUE(waited) << waited.error();
    EXPECT_EQ(sql(s.db, "SELECT name FROM automations"), "written after the lock\n");

    // With this lock even the table statement fails, though the table exists and there is nothing
    // to create, hence the "ensure table" prefix. The call returns only once the busy timeout has
    // run out.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto exclusive = sample().WriteSQLite(s.db);
    ASSERT_FALSE(exclusive);
    EXPECT_EQ(exclusive.error(), "ensure table: database is locked");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(sql(s.db, "SELECT name FROM automations"), "written after the lock\n");
}

TEST(Persist, RowOnlyWithItsFile) {
    Store s;
    // Persist is given only the home folder and finds both the database and the automations folder
    // beneath it.
    ASSERT_TRUE(sample().Persist(s.codex));
    EXPECT_EQ(sql(s.db, "SELECT id FROM automations"), "quarn-4e1b9d07a2c6f385\n");
    EXPECT_EQ(read_file(s.dir("quarn-4e1b9d07a2c6f385") + "/automation.toml"), sample().ToTOML());

    // The file step fails: its error comes back unchanged and the row is rolled back, a new one and
    // a change of a stored one alike.
    write_file(s.codex + "/automations/blocked", "");
    auto blocked = sample("blocked").Persist(s.codex);
    ASSERT_FALSE(blocked);
    EXPECT_THAT(blocked.error(), ::testing::StartsWith("mkdir automation dir: "));
    EXPECT_EQ(sql(s.db, "SELECT count(*) FROM automations WHERE id='blocked'"), "0\n");

    fs::remove(s.dir("quarn-4e1b9d07a2c6f385") + "/automation.toml");
    // The id's folder exists, so this time the file step itself fails, and for an id that already
    // has a row.
    fs::create_directory(s.dir("quarn-4e1b9d07a2c6f385") + "/automation.toml");
    Automation renamed = sample();
    renamed.Name = "Renamed";
    auto unwritable = renamed.Persist(s.codex);
    ASSERT_FALSE(unwritable);
    EXPECT_THAT(unwritable.error(), ::testing::StartsWith("write automation.toml: "));
    // The upsert had already put in the new name, so finding the old one shows that the change was
    // rolled back.
    EXPECT_EQ(sql(s.db, "SELECT name FROM automations"), "Daily standup notes\n");

    for (const char* id : {"", "..", "a/b"}) {
        SCOPED_TRACE(id);
        auto refused = sample(id).Persist(s.codex);
        ASSERT_FALSE(refused);
        EXPECT_THAT(refused.error(), ::testing::HasSubstr("invalid automation id"));
    }
    // Only the very first record is left; neither the failed writes nor the refused ids added a
    // row.
    EXPECT_EQ(sql(s.db, "SELECT count(*) FROM automations"), "1\n");
}

TEST(Persist, NullablesAndEmptyTextsOnAFreshHome) {
    Store s;
    // Removes the whole home folder, so Persist has to create every folder it needs.
    fs::remove_all(s.codex);
    Automation a = sample("x");
    a.Name = "";
    ASSERT_TRUE(a.Persist(s.codex));
    // The name column is NOT NULL, so an empty name has to be stored as '' for the insert to
    // succeed, while an empty model becomes NULL.
    EXPECT_EQ(sql(s.db, "SELECT quote(name), quote(model) FROM automations"), "''|NULL\n");
}
