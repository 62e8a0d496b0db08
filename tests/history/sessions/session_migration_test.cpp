// Session migration on small hand-made files and a minimal thread table; session_kit_test.cpp resumes
// migrated sessions with the real Codex CLI.
#include "history/sessions/session_migration.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>

#include "history/sessions/rollout_files.hpp"
#include "platform/base/json.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

const std::vector<std::string> offered{"gpt-offered"};

std::string meta_line(std::string id, std::string provider) {
    return R"({"timestamp":"t","type":"session_meta","payload":{"id":")" + id + R"(","model_provider":")" + provider +
           R"("}})";
}

void age(const fs::path& path, std::chrono::seconds seconds) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - seconds);
}

// A minimal thread table as Codex keeps it in state_5.sqlite.
class StateDb {
public:
    explicit StateDb(const fs::path& path) {
        sqlite3_open(path.c_str(), &m_db);
        sqlite3_exec(m_db, "CREATE TABLE threads (id TEXT PRIMARY KEY, model_provider TEXT NOT NULL)", nullptr, nullptr,
                     nullptr);
    }
    ~StateDb() { sqlite3_close(m_db); }
    void add(const std::string& id, const std::string& provider) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO threads VALUES (?1, ?2)", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, provider.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }
    std::string provider(const std::string& id) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT model_provider FROM threads WHERE id = ?1", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        std::string out = "(no row)";
        if (sqlite3_step(statement) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return out;
    }
    void execute(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db = nullptr;
};

class SessionMigration : public ::testing::Test {
protected:
    fs::path codex() const { return m_home.home() / ".codex"; }
    fs::path session(const std::string& name) const { return codex() / "sessions/2025/01/02" / name; }

    fs::path write(const std::string& name, const std::string& text,
                   std::chrono::seconds old = std::chrono::seconds(400)) {
        fs::path path = session(name);
        testkit::write_file(path, text);
        age(path, old);
        return path;
    }

    std::size_t migrate() { return migrate_sessions_to_quarn(offered, "gpt-default"); }

    testkit::TempHome m_home;
};

}  // namespace

TEST_F(SessionMigration, RewritesOldSessionsOnly) {
    struct Case {
        const char* name;
        std::chrono::seconds age;
        bool migrated;
    };
    const Case cases[] = {
        {"299 s", std::chrono::seconds(299), false},
        {"300 s", std::chrono::seconds(300), true},
        {"modified in the future", std::chrono::seconds(-3600), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome home;
        fs::path path = home.home() / ".codex/sessions/rollout-a.jsonl";
        std::string original = meta_line("s1", "openai") + "\n";
        testkit::write_file(path, original);
        age(path, c.age);
        EXPECT_EQ(migrate_sessions_to_quarn(offered, "gpt-default"), c.migrated ? 1u : 0u);
        EXPECT_EQ(testkit::read_file(path) != original, c.migrated);
    }
}

TEST_F(SessionMigration, RewritesEveryLineThatNeedsItAndCopiesTheRestByteForByte) {
    std::string other = R"({"type":"event_msg",  "payload":{"type":"x"}})";  // its blanks are kept
    std::string managed = R"({"type":"turn_context","payload":{"model_provider":"quarn","model":"gpt-old"}})";
    std::string late = R"({"type":"turn_context","payload":{"model_provider":"fake","model":"gpt-offered"}})";
    std::string long_line = R"({"type":"response_item","payload":{"text":")" + std::string(60 * 1024, 'x') + "\"}}";
    fs::path path = write("rollout-a.jsonl", meta_line("s1", "openai") + "\r\n" + other + "\r\n" + managed + "\n" +
                                                 long_line + "\n" + late);
    EXPECT_EQ(migrate(), 1u);
    EXPECT_EQ(testkit::read_file(path),
              R"({"payload":{"id":"s1","model_provider":"quarn"},"timestamp":"t","type":"session_meta"})"
              "\n" +
                  other + "\n" + managed + "\n" + long_line + "\n" +
                  R"({"payload":{"model":"gpt-offered","model_provider":"quarn"},"type":"turn_context"})"
                  "\n");
    EXPECT_EQ(migrate(), 0u);  // nothing left to change
}

TEST_F(SessionMigration, OnlyTheFirst20LinesDecide) {
    std::string plain = R"({"type":"event_msg","payload":{}})"
                        "\n";
    std::string changing = R"({"type":"turn_context","payload":{"model_provider":"fake"}})"
                           "\n";
    std::string text;
    for (int i = 0; i < 20; ++i) text += plain;
    fs::path late = write("rollout-late.jsonl", text + changing);
    fs::path twentieth = write("rollout-20.jsonl", text.substr(plain.size()) + changing + changing);
    EXPECT_EQ(migrate(), 1u);
    EXPECT_EQ(testkit::read_file(late), text + changing);
    EXPECT_THAT(testkit::read_file(twentieth), ::testing::Not(HasSubstr("\"fake\"")));
}

TEST_F(SessionMigration, InvalidUtf8LeavesTheFileAndNoTemporary) {
    std::string text = meta_line("s1", "openai") + "\n";
    for (int i = 0; i < 25; ++i) text += "{}\n";
    text += "{\"x\":\"\xff\"}\n";
    fs::path path = write("rollout-a.jsonl", text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(migrate(), 0u);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("[quarn] migrate rollout " + path.string() + " failed: "));
    EXPECT_EQ(testkit::read_file(path), text);
    EXPECT_FALSE(fs::exists(path.string() + ".quarn-migrate"));
}

TEST_F(SessionMigration, KeepsTheFileModeAndNeverTakesItsTemporaryForASession) {
    fs::path path = write("rollout-a.jsonl", meta_line("s1", "openai") + "\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    age(path, std::chrono::seconds(400));
    EXPECT_EQ(migrate(), 1u);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    testkit::write_file(path.string() + ".quarn-migrate", meta_line("s2", "openai") + "\n");
    std::vector<fs::path> found;
    collect_rollouts(codex() / "sessions", found);
    EXPECT_EQ(found, std::vector<fs::path>{path});
}

TEST_F(SessionMigration, MigratesTheHomesCodexFolderNotCodexHome) {
    fs::path elsewhere = m_home.root() / "elsewhere";
    m_home.env().set("CODEX_HOME", elsewhere.string());
    std::string original = meta_line("s1", "openai") + "\n";
    fs::path other = elsewhere / "sessions/rollout-b.jsonl";
    testkit::write_file(other, original);
    age(other, std::chrono::seconds(400));
    fs::path path = write("rollout-a.jsonl", original);
    EXPECT_EQ(migrate(), 1u);
    EXPECT_EQ(testkit::read_file(other), original);
    EXPECT_NE(testkit::read_file(path), original);
}

TEST_F(SessionMigration, WithoutAnAbsoluteHomeNothingIsTouched) {
    fs::path path = write("rollout-a.jsonl", meta_line("s1", "openai") + "\n");
    for (const char* home : {"", "relative/home"}) {
        SCOPED_TRACE(home);
        m_home.env().set("HOME", home);
        EXPECT_EQ(migrate(), 0u);
    }
    m_home.env().unset("HOME");
    EXPECT_EQ(migrate(), 0u);
    EXPECT_EQ(testkit::read_file(path), meta_line("s1", "openai") + "\n");
}

TEST_F(SessionMigration, MovesTheThreadRowWithTheFile) {
    StateDb state(codex() / "state_5.sqlite");
    state.add("s1", "openai");
    state.add("s2", "openai");
    fs::path moved = write("rollout-a.jsonl", meta_line("s1", "openai") + "\n");
    EXPECT_EQ(migrate(), 1u);
    EXPECT_EQ(state.provider("s1"), "quarn");
    EXPECT_EQ(state.provider("s2"), "openai");
    EXPECT_THAT(testkit::read_file(moved), HasSubstr("\"quarn\""));
}

TEST_F(SessionMigration, AFileIsCountedOnlyWhenItsRowMovedToo) {
    StateDb state(codex() / "state_5.sqlite");
    state.add("s1", "openai");
    std::string original = meta_line("s1", "openai") + "\n";
    fs::path path = write("rollout-a.jsonl", original);
    state.execute("CREATE TRIGGER refuse BEFORE UPDATE ON threads BEGIN SELECT RAISE(ABORT, 'refused'); END");

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(migrate(), 0u);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("[quarn] migrate rollout " + path.string() + " failed: refused"));
    EXPECT_EQ(testkit::read_file(path), original);
    EXPECT_FALSE(fs::exists(path.string() + ".quarn-migrate"));

    state.execute("DROP TRIGGER refuse");
    EXPECT_EQ(migrate(), 1u);
    EXPECT_EQ(state.provider("s1"), "quarn");
}

TEST_F(SessionMigration, ARowLeftBehindIsFixedOnTheNextPass) {
    StateDb state(codex() / "state_5.sqlite");
    state.add("s1", "openai");
    state.add("s2", "openai");
    std::string text = meta_line("s1", "quarn") + "\n";
    fs::path path = write("rollout-a.jsonl", text);
    EXPECT_EQ(migrate(), 0u);  // no file rewritten
    EXPECT_EQ(state.provider("s1"), "quarn");
    EXPECT_EQ(state.provider("s2"), "openai");
    EXPECT_EQ(testkit::read_file(path), text);
}

TEST_F(SessionMigration, WithoutAStateDatabaseTheFileAloneCounts) {
    write("rollout-a.jsonl", meta_line("s1", "openai") + "\n");
    EXPECT_EQ(migrate(), 1u);
    EXPECT_FALSE(fs::exists(codex() / "state_5.sqlite"));  // never created
}
