// Model-call events and the session migration on the files the pinned Codex CLI writes itself, each
// test in a network of its own with a FakeGateway as the model provider.
#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "history/sessions/llm_events.hpp"
#include "history/sessions/rollout_patch.hpp"
#include "history/sessions/session_migration.hpp"
#include "support/codex_cli.hpp"
#include "support/codex_sessions.hpp"
#include "support/live_process.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testkit::ModelTurn;

namespace {

#define ENTER_CODEX_WORLD()                                                                               \
    ASSERT_TRUE(fs::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary(); \
    ASSERT_TRUE(testkit::enter_private_network())

std::vector<shell::ActivityEvent> events_of_type(std::string_view type) {
    std::vector<shell::ActivityEvent> out;
    for (auto& event : extract_llm_message_events(5000))
        if (event.type == type) out.push_back(std::move(event));
    return out;
}

// Events come newest file first; within one file in line order, which is all one session needs.
std::vector<std::string> response_ids(const std::vector<shell::ActivityEvent>& events) {
    std::vector<std::string> ids;
    for (const auto& event : events) ids.push_back(event.payload.value("response_id", "(none)"));
    return ids;
}

void age(const fs::path& path, std::chrono::seconds seconds) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - seconds);
}

}  // namespace

TEST(SessionKit, OneMessagePerAnswerWithItsResponseIdModelAndOwnEffort) {
    ENTER_CODEX_WORLD();
    testkit::TempHome home;
    testkit::CodexSessionKit kit(home);

    kit.script({ModelTurn::answer("plain answer")});
    auto plain = kit.exec({"say hi"});
    ASSERT_TRUE(plain && plain->success()) << (plain ? plain->err : plain.error());
    auto messages = events_of_type("llm.message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].payload["response_id"], "resp_1");
    EXPECT_EQ(messages[0].payload["model"], "test-model");
    EXPECT_FALSE(messages[0].payload.contains("reasoning_effort"));
    EXPECT_EQ(messages[0].summary, "LLM 请求 · test-model");
    EXPECT_EQ(messages[0].payload["provider"], "fake");

    // A tool call is no answer; the answer after it is one, in Chinese, at the effort of its own turn.
    kit.script({ModelTurn::tool_call("echo hi"), ModelTurn::answer("命令已运行：你好，世界")});
    auto tool = kit.exec({"-c", "model_reasoning_effort=\"high\"", "运行一个命令"});
    ASSERT_TRUE(tool && tool->success()) << (tool ? tool->err : tool.error());
    ASSERT_EQ(kit.model_requests().size(), 3u);
    EXPECT_THAT(kit.model_requests()[2].body, HasSubstr("call_2"));  // the tool's output went back

    messages = events_of_type("llm.message");
    ASSERT_EQ(messages.size(), 2u);
    std::vector<std::string> ids = response_ids(messages);
    std::sort(ids.begin(), ids.end());
    EXPECT_THAT(ids, ::testing::ElementsAre("resp_1", "resp_3"));
    for (const auto& message : messages) {
        bool high = message.payload["response_id"] == "resp_3";
        EXPECT_EQ(message.payload.value("reasoning_effort", "(default)"), high ? "high" : "(default)");
        EXPECT_EQ(message.status, "ok");
        EXPECT_FALSE(message.payload["duration_ms"].is_null());
    }
    EXPECT_TRUE(events_of_type("llm.error").empty());
}

TEST(SessionKit, EachGiveUpIsOneErrorWithStatusRequestIdStageAndReason) {
    ENTER_CODEX_WORLD();
    struct Case {
        const char* name;
        ModelTurn turn;
        json::Map status;
        json::Map request_id;
        const char* stage;
        const char* reason;
    };
    const Case cases[] = {
        {"401, model not in the whitelist",
         ModelTurn::http_error(401, "model test-model is not in the whitelist", "req_401a"), 401, "req_401a",
         "http_response", "model_not_allowed"},
        {"403", ModelTurn::http_error(403, "this key may not call the gateway", "req_403b"), 403, "req_403b",
         "http_response", "forbidden"},
        {"429 until Codex gives up", ModelTurn::http_error(429, "slow down", "req_429c"), 429, "req_429c",
         "http_response", "http_error"},
        {"quota", ModelTurn::quota_failed(), nullptr, nullptr, "request", "org_quota_exhausted"},
        {"stream cut every time", ModelTurn::cut(), nullptr, nullptr, "sse_stream", "stream_disconnected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome home;
        testkit::CodexSessionKit kit(home);
        kit.script({c.turn});
        auto run = kit.exec({"say hi"});
        ASSERT_TRUE(run) << run.error();
        EXPECT_FALSE(run->success());

        auto errors = events_of_type("llm.error");
        ASSERT_EQ(errors.size(), 1u) << run->err;
        const auto& error = errors[0];
        EXPECT_EQ(error.status, "failed");
        EXPECT_EQ(error.summary, "LLM 请求失败 · test-model");
        EXPECT_EQ(error.payload["http_status"], c.status) << error.error.value_or("");
        EXPECT_EQ(error.payload["gateway_request_id"], c.request_id) << error.error.value_or("");
        EXPECT_EQ(error.payload["failure_stage"], c.stage) << error.error.value_or("");
        EXPECT_EQ(error.payload["failure_reason"], c.reason) << error.error.value_or("");
        EXPECT_THAT(error.error.value_or(""), ::testing::Not(HasSubstr("?")));  // no query left in an address
        EXPECT_TRUE(events_of_type("llm.message").empty());
    }
}

TEST(SessionKit, AStreamCutOnceIsRetriedAndOnlyTheAnswerCounts) {
    ENTER_CODEX_WORLD();
    testkit::TempHome home;
    testkit::CodexSessionKit kit(home);
    kit.script({ModelTurn::cut(), ModelTurn::answer("second time lucky")});
    auto run = kit.exec({"say hi"});
    ASSERT_TRUE(run && run->success()) << (run ? run->err : run.error());
    EXPECT_TRUE(events_of_type("llm.error").empty());
    EXPECT_EQ(response_ids(events_of_type("llm.message")), std::vector<std::string>{"resp_2"});
}

TEST(SessionKit, AnInterruptDuringAStallIsNoModelError) {
    ENTER_CODEX_WORLD();
    testkit::TempHome home;
    testkit::CodexSessionKit kit(home);
    kit.script({ModelTurn::stall()});
    testkit::LiveProcess codex(
        {testkit::codex_binary().string(), "exec", "--skip-git-repo-check", "-C", kit.work_folder().string(), "say hi"},
        testkit::codex_env(home));
    codex.close_input();
    for (int i = 0; i < 600 && kit.model_requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(kit.model_requests().empty()) << codex.error_output();
    codex.signal(SIGINT);
    codex.wait(std::chrono::seconds(30));

    ASSERT_EQ(kit.session_files().size(), 1u) << codex.error_output();
    EXPECT_THAT(testkit::read_file(kit.session_files()[0]), HasSubstr("\"interrupted\""));
    EXPECT_TRUE(extract_llm_message_events(5000).empty());
}

TEST(SessionKit, AResumedSessionKeepsEachRunsModelEffortAndTiming) {
    ENTER_CODEX_WORLD();
    testkit::TempHome home;
    testkit::CodexSessionKit kit(home);
    kit.script({ModelTurn::answer("first run")});
    auto first = kit.exec({"-c", "model_reasoning_effort=\"high\"", "say hi"});
    ASSERT_TRUE(first && first->success()) << (first ? first->err : first.error());
    ASSERT_EQ(kit.session_files().size(), 1u);
    std::string id = testkit::CodexSessionKit::session_id(kit.session_files()[0]);

    kit.script({ModelTurn::answer("second run")});
    auto second = kit.resume({"-m", "other-model", "-c", "model_reasoning_effort=\"low\"", id, "go on"});
    ASSERT_TRUE(second && second->success()) << (second ? second->err : second.error());
    ASSERT_EQ(kit.session_files().size(), 1u);  // appended to the same file

    auto messages = events_of_type("llm.message");
    ASSERT_GE(messages.size(), 2u);
    const auto& before = messages.front();
    const auto& after = messages.back();
    EXPECT_EQ(before.payload["model"], "test-model");
    EXPECT_EQ(before.payload["reasoning_effort"], "high");
    EXPECT_EQ(after.payload["model"], "other-model");
    EXPECT_EQ(after.payload["reasoning_effort"], "low");
    EXPECT_EQ(after.summary, "LLM 请求 · other-model · low");
    // The resumed turn is timed from its own start, not from the first run's.
    EXPECT_GT(after.payload["started_at"].get<std::string>(), before.payload["completed_at"].get<std::string>());
    for (const auto& request : kit.model_requests())
        EXPECT_THAT(testkit::CodexSessionKit::request_kind(request), ::testing::AnyOf("turn", "compaction"));
}

TEST(SessionKit, AMigratedOpenaiSessionResumesOnTheManagedProvider) {
    ENTER_CODEX_WORLD();
    testkit::TempHome home;
    testkit::CodexSessionKit kit(home);
    // Codex's own provider, signed in with an API key, its address moved to the gateway.
    testkit::write_file(home.codex_home() / "config.toml", "model = \"test-model\"\nopenai_base_url = \"" +
                                                               kit.base_url() + "\"\n" +
                                                               std::string(testkit::CodexSessionKit::quiet_settings));
    auto login = process::run({.argv = {testkit::codex_binary().string(), "login", "--with-api-key"},
                               .env_set = testkit::codex_env(home),
                               .stdin_data = "sk-fake-test-key-0000\n",
                               .timeout = std::chrono::seconds(30)});
    ASSERT_TRUE(login && login->success()) << (login ? login->err : login.error());

    kit.script({ModelTurn::answer("on openai")});
    for (const char* prompt : {"first session", "second session"}) {
        auto run = kit.exec({prompt});
        ASSERT_TRUE(run && run->success()) << (run ? run->err : run.error());
    }
    auto files = kit.session_files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_THAT(kit.model_requests()[0].header("authorization").value_or(""), HasSubstr("sk-fake-test-key-0000"));
    EXPECT_THAT(testkit::read_file(files[0]), HasSubstr("\"model_provider\":\"openai\""));

    // The gateway now serves the managed provider.
    testkit::write_file(home.codex_home() / "config.toml",
                        "model = \"test-model\"\nmodel_provider = \"quarn\"\n\n[model_providers.quarn]\nname = "
                        "\"quarn\"\nbase_url = \"" +
                            kit.base_url() + "\"\nwire_api = \"responses\"\n" +
                            std::string(testkit::CodexSessionKit::quiet_settings));

    const fs::path& moved = files[0];
    const fs::path& file_only = files[1];
    std::string moved_id = testkit::CodexSessionKit::session_id(moved);
    std::string file_only_id = testkit::CodexSessionKit::session_id(file_only);

    // The second file is moved without its row, as a migration that stopped halfway leaves it.
    std::string rewritten;
    for (const auto& line : testkit::read_lines(file_only))
        rewritten += patch_rollout_line(line, {"test-model"}, "test-model").value_or(line) + "\n";
    testkit::write_file(file_only, rewritten);
    // The first one is given CRLF line ends.
    std::string crlf;
    for (const auto& line : testkit::read_lines(moved)) crlf += line + "\r\n";
    testkit::write_file(moved, crlf);

    // A Codex home elsewhere is not the one migrated.
    fs::path elsewhere = home.root() / "elsewhere";
    testkit::write_file(elsewhere / "sessions/rollout-2026-01-01T00-00-00-x.jsonl", testkit::read_file(moved));
    age(elsewhere / "sessions/rollout-2026-01-01T00-00-00-x.jsonl", std::chrono::seconds(400));
    home.env().set("CODEX_HOME", elsewhere.string());

    age(moved, std::chrono::seconds(299));
    age(file_only, std::chrono::seconds(299));
    EXPECT_EQ(migrate_sessions_to_quarn({"test-model"}, "test-model"), 0u);
    EXPECT_EQ(testkit::read_file(moved), crlf);
    age(moved, std::chrono::seconds(300));
    EXPECT_EQ(migrate_sessions_to_quarn({"test-model"}, "test-model"), 1u);
    EXPECT_EQ(testkit::read_file(elsewhere / "sessions/rollout-2026-01-01T00-00-00-x.jsonl"), crlf);
    home.env().set("CODEX_HOME", home.codex_home().string());
    EXPECT_THAT(testkit::read_file(moved), ::testing::Not(HasSubstr("\r")));

    // Without its row the file alone does not let Codex resume the session.
    std::size_t requests = kit.model_requests().size();
    kit.script({ModelTurn::answer("resumed on the gateway")});
    auto refused = kit.resume({file_only_id, "go on"});
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_FALSE(refused->success());
    EXPECT_THAT(refused->err + refused->out, HasSubstr("Cannot change this thread's model provider"));
    EXPECT_EQ(kit.model_requests().size(), requests);

    auto size_before = fs::file_size(moved);
    auto by_id = kit.resume({moved_id, "go on"});
    ASSERT_TRUE(by_id && by_id->success()) << (by_id ? by_id->err : by_id.error());
    EXPECT_GT(kit.model_requests().size(), requests);
    EXPECT_GT(fs::file_size(moved), size_before);
    EXPECT_THAT(testkit::read_file(moved), HasSubstr("resumed on the gateway"));

    // The next pass puts the row left behind right, and that session resumes too.
    age(file_only, std::chrono::seconds(400));
    EXPECT_EQ(migrate_sessions_to_quarn({"test-model"}, "test-model"), 0u);
    size_before = fs::file_size(file_only);
    auto fixed = kit.resume({file_only_id, "go on"});
    ASSERT_TRUE(fixed && fixed->success()) << (fixed ? fixed->err : fixed.error());
    EXPECT_GT(fs::file_size(file_only), size_before);

    requests = kit.model_requests().size();
    auto last = kit.resume({"--last", "once more"});
    ASSERT_TRUE(last && last->success()) << (last ? last->err : last.error());
    EXPECT_GT(kit.model_requests().size(), requests);
    EXPECT_EQ(kit.session_files().size(), 2u);
}
