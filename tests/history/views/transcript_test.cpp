// Transcripts and their Markdown on small session files: which usage each answer gets, and the
// document's layout.
#include "history/sessions/transcript.hpp"

#include <gmock/gmock.h>

#include "history/views/session_files.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;
using namespace quarn::testkit::lines;
namespace fs = std::filesystem;

namespace {

// Each test joins record lines into one session file in its own temporary Codex home, then asks
// for the session by id alone and checks the messages or the Markdown that come back. Googletest
// builds a new fixture for each test, so no file from one test is seen by the next. The order of
// the joined lines matters: which usage and model an answer gets depends on what stands before and
// after it.
class Transcript : public ::testing::Test {
protected:
    // All files go into one fixed day folder, so two names written in one test lie side by side.
    void write(const std::string& name, const std::string& text) {
        testkit::write_file(m_home.codex_home() / "sessions/2025/03/01" / name, text);
    }
    // Returns the messages as one JSON text, so a comparison also covers the order of the keys and
    // the keys that are left out, such as tokens and model on a prompt.
    std::string transcript(const std::string& id) {
        json::Record out = json::Record::array();
        for (const auto& message : session_transcript(id)) out.push_back(message.to_json());
        return json::dump(out);
    }
    testkit::TempHome m_home;
};

}  // namespace

TEST_F(Transcript, EachAnswerKeepsTheUsageOfTheRecordRightAfterIt) {
    // An answer, then a request that only calls a tool (its own record, no answer), then the answer
    // after the tool; the per-turn counts would have given the first answer the tool call's usage.
    write("rollout-s1.jsonl",
          meta("s1") + turn("m1") + user("prompt", "t1") + answer("first", "t2") + usage_record("r1", usage(1, 2)) +
              token_count(usage(1, 2)) + record("response_item", {{"type", "function_call"}}) +
              usage_record("r2", usage(10, 20)) + token_count(usage(10, 20)) + answer("second", "t3") +
              usage_record("r3", usage(100, 200)) + token_count(usage(100, 200)));
    // The tool call's usage, 10 + 20 = 30, shows up nowhere: its record follows the function call,
    // not an answer. The second answer gets only its own 100 + 200 = 300.
    EXPECT_EQ(transcript("s1"),
              R"([{"role":"user","text":"prompt","ts":"t1"},)"
              R"({"role":"assistant","text":"first","ts":"t2","tokens":{"input":1,"cached_input":0,"output":2,)"
              R"("reasoning_output":0,"total":3},"model":"m1"},)"
              R"({"role":"assistant","text":"second","ts":"t3","tokens":{"input":100,"cached_input":0,)"
              R"("output":200,"reasoning_output":0,"total":300},"model":"m1"}])");
}

TEST_F(Transcript, ACompactionSummaryIsNoTurnAndTheZeroCountsAfterItReachNoAnswer) {
    write("rollout-s1.jsonl", meta("s1") + turn("m1") + user("prompt") + answer("real") +
                                  usage_record("r1", usage(1, 1)) + turn("m2") + answer("summary of the thread") +
                                  usage_record("r2", usage(5, 5)) +
                                  record("compacted", {{"message", ""}, {"compaction_response_id", "r2"}}) +
                                  token_count({{"input_tokens", 0},
                                               {"cached_input_tokens", 0},
                                               {"output_tokens", 0},
                                               {"reasoning_output_tokens", 0},
                                               {"total_tokens", 9}}) +
                                  user("again") + answer("later") + usage_record("r3", usage(2, 2)));
    auto messages = session_transcript("s1");
    // The four are prompt, real, again and later. The summary is left out because the compacted
    // record names r2, the usage record right after it. Stops here on another count, since the
    // indexes below would then be wrong.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[1].text, "real");
    EXPECT_EQ(messages[1].tokens->total, 2u);
    EXPECT_EQ(messages[3].text, "later");
    // The turn that set m2 came before the dropped summary, yet it still holds for the answer
    // after it.
    EXPECT_EQ(messages[3].model, "m2");
    EXPECT_EQ(messages[3].tokens->total, 4u);
}

TEST_F(Transcript, FilesWithoutUsageRecordsFollowThePerTurnCounts) {
    write("rollout-s1.jsonl", meta("s1") + token_count(usage(9, 9)) + answer("before any model") + user("q") +
                                  token_count(usage(1, 1)) + token_count(usage(2, 2)) + user("next") +
                                  record("event_msg", {{"type", "token_count"}, {"info", nullptr}}) +
                                  token_count(usage(3, 3)) + turn("m1") + answer("   ") + answer("b"));
    auto messages = session_transcript("s1");
    // The answer of blanks makes no message, so "b" is at index 3.
    ASSERT_EQ(messages.size(), 4u);
    // The count before any answer is dropped; later ones go to the last answer, the last one wins.
    EXPECT_EQ(messages[0].tokens->total, 6u);
    EXPECT_FALSE(messages[0].model);  // no turn seen yet
    // No count follows "b", and the earlier ones stay with the answer before them.
    EXPECT_FALSE(messages[3].tokens);
    EXPECT_EQ(messages[3].model, "m1");
    EXPECT_FALSE(messages[1].model);  // never on a prompt
}

TEST_F(Transcript, TheFirstFileWhoseNameHoldsTheIdAndReadsIsUsed) {
    // Neither byte can occur in UTF-8, so this file gives no session although its name holds the
    // id.
    write("rollout-2025-aaa.jsonl", "\xff\xfe\n");
    write("rollout-2025-aaa-copy.jsonl", meta("aaa") + user("from the readable file"));
    auto messages = session_transcript("aaa");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "from the readable file");
    EXPECT_TRUE(session_transcript("zzz").empty());
}

TEST_F(Transcript, MarkdownHoldsTheListingLinesAndEachMessage) {
    write("rollout-s1.jsonl", meta("s1", "/work/app", "2025-03-01T10:00:00Z") + harness("<environment_context>") +
                                  user("line one\nline two", "2025-03-01T10:00:01Z") + answer("答案") +
                                  usage_record("r1", usage(1, 1)));
    // The harness line is neither title nor message, which leaves 2. The answer carries no time,
    // so the range ends at the prompt's and the answer's heading shows none.
    EXPECT_EQ(export_session_markdown("s1"),
              "# line one\nline two\n\n"
              "- **时间 / Time**: 2025-03-01T10:00:00Z → 2025-03-01T10:00:01Z\n"
              "- **目录 / cwd**: `/work/app`\n"
              "- **消息数 / Messages**: 2\n"
              "- **会话 ID / Session**: `s1`\n\n---\n\n"
              "**user** · 2025-03-01T10:00:01Z\n\nline one\nline two\n\n---\n\n"
              "**assistant**\n\n答案\n\n---\n\n");
}

TEST_F(Transcript, MarkdownOfASessionTheListDoesNotHoldHasOnlyItsIdLines) {
    write("rollout-s1.jsonl", record("session_meta", {{"id", "s1"}, {"cwd", ""}}) + user("   "));
    // The blank prompt is counted but gets no section and gives no title.
    EXPECT_EQ(export_session_markdown("s1"),
              "# (无标题)\n\n- **消息数 / Messages**: 1\n- **会话 ID / Session**: `s1`\n\n---\n\n");
    // With no file at all, the id itself is the title and the count line is gone.
    EXPECT_EQ(export_session_markdown("missing"), "# missing\n\n- **会话 ID / Session**: `missing`\n\n---\n\n");
}
