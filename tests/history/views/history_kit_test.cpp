// The History and Memory views on files the pinned Codex CLI writes itself: a resumed session with
// a tool call and a change of model, and Codex's own memories database.
#include <gmock/gmock.h>

#include <sqlite3.h>

#include <fmt/format.h>

#include <thread>

#include "history/activity/audit_index.hpp"
#include "history/memories/codex_memories.hpp"
#include "history/sessions/session_list.hpp"
#include "history/sessions/transcript.hpp"
#include "support/codex_cli.hpp"
#include "support/codex_sessions.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testkit::ModelTurn;

namespace {

// This is a macro and not a function because a failed ASSERT only returns from the function it
// stands in; here it has to end the test itself.
#define ENTER_CODEX_WORLD()                                                                               \
    ASSERT_TRUE(fs::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary(); \
    ASSERT_TRUE(testkit::enter_private_network())

// The numbers differ for each response, so a test can tell whose usage a message carries: response
// 3 gives 30, 0, 3, 0 and 33, the last being the sum of the others.
TurnTokens usage_of_response(std::uint64_t n) {
    return {10 * n, 0, n, 0, 11 * n};
}

// A session of two runs: a plain answer, then, resumed on another model, a tool call and the answer
// after it. Returns its id.
std::string two_run_session(testkit::CodexSessionKit& kit) {
    // The model's replies are scripted before the run that uses them up. The checks here are
    // EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
    kit.script({ModelTurn::answer("第一个回答")});
    auto first = kit.exec({"第一个问题"});
    EXPECT_TRUE(first && first->success()) << (first ? first->err : first.error());
    // The id is read from the only file there is after the first run, and the resume below needs
    // it to name the session.
    std::string id = testkit::CodexSessionKit::session_id(kit.session_files().at(0));
    // One prompt takes two model responses here, first the tool call and then the answer. Counted
    // over both runs they are responses 2 and 3, the numbers that usage_of_response is given.
    kit.script({ModelTurn::tool_call("echo hi"), ModelTurn::answer("after the tool")});
    auto second = kit.resume({"-m", "other-model", id, "second prompt"});
    EXPECT_TRUE(second && second->success()) << (second ? second->err : second.error());
    return id;
}

}  // namespace

TEST(HistoryKit, TheResumedSessionListsItsPromptsAndAnswersEachWithItsModelAndOwnUsage) {
    ENTER_CODEX_WORLD();
    testkit::TempHome home;
    testkit::CodexSessionKit kit(home);
    std::string id = two_run_session(kit);
    // The resumed run adds to the first run's file. A second file here would make two sessions out
    // of one.
    ASSERT_EQ(kit.session_files().size(), 1u);

    auto sessions = codex_sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const SessionMeta& meta = sessions[0];
    EXPECT_EQ(meta.id, id);
    EXPECT_EQ(meta.thread_name, "第一个问题");  // not Codex's environment preamble
    EXPECT_EQ(meta.cwd, kit.work_folder().string());
    // Two prompts and two answers; the tool call and its output are not counted as messages.
    EXPECT_EQ(meta.message_count, 4u);
    EXPECT_FALSE(meta.first_ts.empty());
    EXPECT_GT(meta.last_ts, meta.first_ts);

    auto messages = session_transcript(id);
    ASSERT_EQ(messages.size(), 4u);
    std::vector<std::string> texts;
    for (const auto& message : messages) texts.push_back(message.role + ": " + message.text);
    EXPECT_THAT(texts, ::testing::ElementsAre("user: 第一个问题", "assistant: 第一个回答", "user: second prompt",
                                              "assistant: after the tool"));
    // Each answer keeps the model of its own run, so the later switch does not reach back to the
    // first answer. Prompts carry neither a model nor tokens.
    EXPECT_EQ(messages[1].model, "test-model");
    EXPECT_EQ(messages[3].model, "other-model");
    EXPECT_FALSE(messages[0].model);
    EXPECT_FALSE(messages[0].tokens);
    // The tool call's request (response 2) has usage of its own; neither answer takes it.
    EXPECT_EQ(messages[1].tokens, usage_of_response(1));
    EXPECT_EQ(messages[3].tokens, usage_of_response(3));
    for (const auto& message : messages) EXPECT_FALSE(message.ts.empty());

    std::string markdown = export_session_markdown(id);
    // The whole document is compared as text. The times come from the rows read above because the
    // real CLI sets them anew on each run. Every message, the last one included, is closed by a
    // rule.
    EXPECT_EQ(markdown,
              "# 第一个问题\n\n"
              "- **时间 / Time**: " +
                  meta.first_ts + " → " + meta.last_ts +
                  "\n"
                  "- **目录 / cwd**: `" +
                  kit.work_folder().string() +
                  "`\n"
                  "- **消息数 / Messages**: 4\n"
                  "- **会话 ID / Session**: `" +
                  id +
                  "`\n\n---\n\n"
                  "**user** · " +
                  messages[0].ts +
                  "\n\n第一个问题\n\n---\n\n"
                  "**assistant** · " +
                  messages[1].ts +
                  "\n\n第一个回答\n\n---\n\n"
                  "**user** · " +
                  messages[2].ts +
                  "\n\nsecond prompt\n\n---\n\n"
                  "**assistant** · " +
                  messages[3].ts + "\n\nafter the tool\n\n---\n\n");

    CwdMap cwds = audit_cwd_map();
    ASSERT_EQ(cwds.size(), 1u);
    EXPECT_EQ(cwds[id], kit.work_folder().string());
}

namespace {

// A failed statement ends only this helper and is recorded as a failure; the calling test runs on.
// The message may be null, and streaming a null char pointer is undefined, hence the empty text in
// its place.
void exec_sql(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
}

}  // namespace

TEST(HistoryKit, MemoriesFromTheDatabaseCodexCreatesRowsTypedStrictlyAndALockWaitedFor) {
    ENTER_CODEX_WORLD();
    testkit::TempHome home;
    testkit::CodexSessionKit kit(home);
    kit.script({ModelTurn::answer("ok")});
    auto run = kit.exec({"hello"});
    ASSERT_TRUE(run && run->success()) << (run ? run->err : run.error());
    // The CLI run creates this database, so the rows below go into the table as Codex itself
    // defines it.
    fs::path file = home.codex_home() / "memories_1.sqlite";
    ASSERT_TRUE(fs::exists(file));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // One transaction holds all the inserts, which spares SQLite a commit for each row.
    std::string rows = "BEGIN;";
    // generated_at rises with i, so t249 is the newest of these rows with 1249. Every third count
    // is NULL, and 249 is divisible by 3, so the newest row also shows how a NULL count is read.
    for (int i = 0; i < 250; ++i)
        rows += fmt::format(
            "INSERT INTO stage1_outputs (thread_id, source_updated_at, raw_memory, rollout_summary, "
            "generated_at, usage_count) VALUES ('t{0}', 0, 'raw {0}', 'summary {0}', {1}, {2});",
            i, 1000 + i, i % 3 == 0 ? "NULL" : std::to_string(i));
    // Among the newest: a row without id and one whose count is a real number.
    rows +=
        "INSERT INTO stage1_outputs (thread_id, source_updated_at, raw_memory, rollout_summary, generated_at, "
        "usage_count) VALUES (NULL, 0, 'r', 's', 5000, 1), ('real', 0, 'r', 's', 5001, 2.5);COMMIT;";
    exec_sql(db, rows);

    // Another writer holds the database for a second (in exclusive locking mode, which shuts readers
    // out even of a WAL database); the read waits for it instead of failing, and sees its write.
    exec_sql(db, "PRAGMA locking_mode = EXCLUSIVE");
    // The lock is taken and the row changed before the thread starts, so the read below is sure to
    // meet a locked database.
    exec_sql(db, "BEGIN EXCLUSIVE");
    exec_sql(db, "UPDATE stage1_outputs SET rollout_summary = 'while locked' WHERE thread_id = 't249'");
    // From here until the join only this thread uses the connection. In exclusive locking mode a
    // COMMIT keeps the file lock, so it is the close after it that lets the reader in.
    std::thread release([db] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    auto memories = codex_memories();
    // The join comes before the checks: a failed ASSERT would return from the test and destroy a
    // thread still joinable, which ends the whole program.
    release.join();

    ASSERT_TRUE(memories) << memories.error();
    // The two odd rows have the latest times, 5001 and 5000, so they take two of the 200 places
    // and are then left out without being replaced. What remains is t249 down to t52, which is 198
    // rows.
    ASSERT_EQ(memories->size(), 198u);  // 200 newest rows, two of them unreadable
    // The NULL count reads as 0, and the summary is the one written under the lock, so the read
    // really waited for the commit.
    EXPECT_EQ(json::dump(memories->front().to_json()),
              R"({"thread_id":"t249","summary":"while locked","raw":"raw 249","usage_count":0,"generated_at":1249})");
    EXPECT_EQ((*memories)[1].thread_id, "t248");
    EXPECT_EQ((*memories)[1].usage_count, 248);
    EXPECT_EQ(memories->back().thread_id, "t52");
}

// Each case has its own block and so its own home, and no database is left over for the next one.
// A missing file is an empty list, while a file that cannot be queried is an error.
TEST(CodexMemories, AMissingFileNoTableAndNoDatabase) {
    {
        testkit::TempHome home;
        auto none = codex_memories();
        ASSERT_TRUE(none) << none.error();
        EXPECT_TRUE(none->empty());
        EXPECT_FALSE(fs::exists(home.codex_home() / "memories_1.sqlite"));  // nothing created
    }
    {
        testkit::TempHome home;
        sqlite3* db = nullptr;
        // sqlite3_open creates the missing file, and the table made next turns it into a valid
        // database that merely lacks the expected one.
        ASSERT_EQ(sqlite3_open((home.codex_home() / "memories_1.sqlite").c_str(), &db), SQLITE_OK);
        exec_sql(db, "CREATE TABLE other (x)");
        sqlite3_close(db);
        auto failed = codex_memories();
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "prepare 失败: no such table: stage1_outputs");
    }
    {
        testkit::TempHome home;
        testkit::write_file(home.codex_home() / "memories_1.sqlite", "not a database at all, just text");
        auto failed = codex_memories();
        ASSERT_FALSE(failed);
        // Only the part common to the error texts is checked, since SQLite may not look at a
        // file's content until the first statement touches it.
        EXPECT_THAT(failed.error(), HasSubstr("失败: "));
    }
}
