// Model-call events read from small hand-made session files; the files Codex itself writes are read
// in session_kit_test.cpp.
#include "history/sessions/llm_events.hpp"

#include <gmock/gmock.h>

#include <chrono>

#include "build_settings.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;
namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

std::string record(std::string_view type, json::Map payload, std::optional<std::string> timestamp = "ts") {
    json::Map line = json::Map::object();
    if (timestamp) line["timestamp"] = *timestamp;
    line["type"] = type;
    line["payload"] = std::move(payload);
    return json::dump(line) + "\n";
}

std::string meta(std::string id, std::string provider = "fake") {
    return record("session_meta", {{"id", std::move(id)}, {"cwd", "/w"}, {"model_provider", std::move(provider)}},
                  "2025-03-01T10:00:00Z");
}

std::string turn(std::string turn_id, std::string model, std::optional<std::string> effort, std::string ts) {
    json::Map payload = {{"turn_id", std::move(turn_id)}, {"model", std::move(model)}};
    if (effort) payload["effort"] = *effort;
    return record("turn_context", std::move(payload), std::move(ts));
}

std::string answer(std::optional<std::string> ts) {
    return record("response_item", {{"type", "message"}, {"role", "assistant"}, {"content", "hi"}}, std::move(ts));
}

std::string user(std::string text, std::optional<json::Map> kinds = std::nullopt) {
    json::Map payload = {{"type", "message"},
                         {"role", "user"},
                         {"content", json::Map::array({{{"type", "input_text"}, {"text", std::move(text)}}})}};
    if (kinds) payload["internal_chat_message_metadata_passthrough"] = {{"content_item_kinds", *kinds}};
    return record("response_item", std::move(payload));
}

std::string event_msg(json::Map payload, std::optional<std::string> ts = "2025-03-01T10:00:05Z") {
    return record("event_msg", std::move(payload), std::move(ts));
}

class LlmEvents : public ::testing::Test {
protected:
    fs::path sessions() const { return m_home.codex_home() / "sessions"; }

    // A session file whose modification time is `age` seconds in the past, so tests order files.
    fs::path write(const std::string& name, const std::string& text, int age = 100) {
        fs::path path = sessions() / "2025/03/01" / name;
        testkit::write_file(path, text);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
        return path;
    }

    std::vector<shell::ActivityEvent> events(std::size_t limit = 100) { return extract_llm_message_events(limit); }

    std::vector<std::string> ids(std::size_t limit = 100) {
        std::vector<std::string> out;
        for (const auto& event : events(limit)) out.push_back(event.id);
        return out;
    }

    testkit::TempHome m_home;
};

}  // namespace

TEST_F(LlmEvents, AnAnswerCarriesItsTurnAndTheResponseIdOfTheUsageRecordAfterIt) {
    write("rollout-a.jsonl",
          meta("s1") + event_msg({{"type", "task_started"}, {"turn_id", "t1"}}, "2025-03-01T10:00:01Z") +
              turn("t1", "gpt-x", "high", "2025-03-01T10:00:02Z") + answer("2025-03-01T10:00:03.500Z") +
              record("response_item", {{"type", "function_call"}, {"name", "f"}}) +
              record("token_usage_record", {{"response_id", "resp_1"}}));
    auto found = events();
    ASSERT_EQ(found.size(), 1u);
    const auto& event = found[0];
    EXPECT_EQ(event.id, "llm-s1-0");
    EXPECT_EQ(event.ts, "2025-03-01T10:00:03.500Z");
    EXPECT_EQ(event.type, "llm.message");
    EXPECT_EQ(event.status, "ok");
    EXPECT_EQ(event.summary, "LLM 请求 · gpt-x · high");
    EXPECT_FALSE(event.error);
    EXPECT_EQ(event.payload["response_id"], "resp_1");
    EXPECT_EQ(event.payload["correlation_id"], "t1");
    EXPECT_EQ(event.payload["cwd"], "/w");
    EXPECT_EQ(event.payload["provider"], "fake");
    EXPECT_EQ(event.payload["endpoint"], "unavailable");
    EXPECT_EQ(event.payload["reasoning_effort"], "high");
    EXPECT_EQ(event.payload["started_at"], "2025-03-01T10:00:02Z");
    EXPECT_EQ(event.payload["duration_ms"], 1500);
}

TEST_F(LlmEvents, AnAnswerWithoutAUsageRecordStillCounts) {
    write("rollout-a.jsonl", meta("s1") + answer("2025-03-01T10:00:03Z") + answer("2025-03-01T10:00:04Z") +
                                 record("token_usage_record", {{"response_id", "resp_2"}}));
    auto found = events();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_FALSE(found[0].payload.contains("response_id"));
    EXPECT_EQ(found[1].payload["response_id"], "resp_2");
    EXPECT_EQ(found[0].summary, "LLM 请求");
}

TEST_F(LlmEvents, EffortIsEachTurnsOwnAndTimingRestartsWithEveryRun) {
    write("rollout-a.jsonl",
          meta("s1") + event_msg({{"type", "task_started"}, {"turn_id", "t1"}}, "2025-03-01T10:00:00Z") +
              turn("t1", "gpt-x", "high", "2025-03-01T10:00:00Z") + answer("2025-03-01T10:00:01Z") +
              // a later run of the same session (resume): no effort chosen, a new start
              event_msg({{"type", "task_started"}, {"turn_id", "t2"}}, "2025-03-02T09:00:00Z") +
              turn("t2", "gpt-y", std::nullopt, "2025-03-02T09:00:00.250Z") + answer("2025-03-02T09:00:01Z"));
    auto found = events();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].summary, "LLM 请求 · gpt-y");
    EXPECT_FALSE(found[1].payload.contains("reasoning_effort"));
    EXPECT_EQ(found[1].payload["duration_ms"], 750);
    EXPECT_EQ(found[1].payload["correlation_id"], "t2");
}

TEST_F(LlmEvents, ATurnStartedWithoutContextIsTimedFromItsStart) {
    write("rollout-a.jsonl", meta("s1") + turn("t1", "m", std::nullopt, "2025-03-01T10:00:00Z") +
                                 event_msg({{"type", "task_started"}, {"turn_id", "t2"}}, "2025-03-01T11:00:00Z") +
                                 answer("2025-03-01T11:00:02Z"));
    auto found = events();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].payload["duration_ms"], 2000);
    EXPECT_EQ(found[0].payload["correlation_id"], "t2");
}

TEST_F(LlmEvents, AFailedTurnGivesTheStatusCodexFilesBesideItsMessage) {
    json::Map error = {{"message",
                        "unexpected status 401 Unauthorized: denied model not in whitelist, url: "
                        "http://127.0.0.1:9/v1/responses?key=1, request id: req_abc123"},
                       {"codex_error_info", {{"http_connection_failed", {{"http_status_code", 401}}}}}};
    write(
        "rollout-a.jsonl",
        meta("s1", "quarn") + turn("t1", "gpt-x", std::nullopt, "2025-03-01T10:00:04Z") +
            event_msg({{"type", "task_complete"}, {"error", error}}) +
            event_msg({{"type", "task_complete"}, {"error", nullptr}}) +
            event_msg({{"type", "task_complete"}, {"last_agent_message", "ok"}}) +
            event_msg({{"type", "task_complete"},
                       {"error",
                        {{"message", "You've hit your usage limit."}, {"codex_error_info", "usage_limit_exceeded"}}}}));
    auto found = events();
    ASSERT_EQ(found.size(), 2u);
    const auto& event = found[0];
    EXPECT_EQ(event.id, "llmerr-s1-0");
    EXPECT_EQ(event.type, "llm.error");
    EXPECT_EQ(event.status, "failed");
    EXPECT_EQ(event.summary, "LLM 请求失败 · gpt-x");
    EXPECT_EQ(event.error,
              "unexpected status 401 Unauthorized: denied model not in whitelist, url: "
              "http://127.0.0.1:9/v1/responses, request id: req_abc123");
    EXPECT_EQ(event.payload["http_status"], 401);
    EXPECT_EQ(event.payload["gateway_request_id"], "req_abc123");
    EXPECT_EQ(event.payload["failure_stage"], "http_response");
    EXPECT_EQ(event.payload["failure_reason"], "model_not_allowed");
    EXPECT_EQ(event.payload["config_source"], "managed_config");
    EXPECT_EQ(event.payload["endpoint"], build_settings::default_gateway_base_url);
    EXPECT_EQ(event.payload["duration_ms"], 1000);
    EXPECT_EQ(found[1].payload["http_status"], nullptr);
}

TEST_F(LlmEvents, FailureRecordsAndWhatTheyGive) {
    struct Case {
        const char* name;
        std::string line;
        std::optional<std::string> error;  // none: no event
        std::string summary = "LLM 请求失败 · gpt-x";
        json::Map attempt = nullptr;
    };
    const Case cases[] = {
        {"error without message", event_msg({{"type", "error"}}), "error"},
        {"stream error with a retry count", event_msg({{"type", "stream_error"}, {"message", "stream cut; retry 2/5"}}),
         "stream cut; retry 2/5", "LLM 请求失败 · gpt-x", 2},
        {"stream error without message", event_msg({{"type", "stream_error"}, {"message", 3}}), "stream_error"},
        {"turn aborted", event_msg({{"type", "turn_aborted"}, {"reason", "review_ended"}}),
         "turn_aborted: review_ended"},
        {"turn interrupted", event_msg({{"type", "turn_aborted"}, {"reason", "interrupted"}}), std::nullopt},
        {"turn aborted, empty reason", event_msg({{"type", "turn_aborted"}, {"reason", ""}}), std::nullopt},
        {"response item error never names the model",
         record("response_item", {{"type", "error"}, {"message", "boom"}, {"id", "resp_9"}}, "t"), "boom",
         "LLM 请求失败"},
        {"response item error from its error member",
         record("response_item", {{"type", "error"}, {"message", nullptr}, {"error", {{"type", "overloaded"}}}}, "t"),
         R"({"type":"overloaded"})", "LLM 请求失败"},
        {"response item error without either", record("response_item", {{"type", "error"}}, "t"), std::nullopt},
        {"no timestamp", event_msg({{"type", "error"}, {"message", "m"}}, std::nullopt), std::nullopt},
        {"empty timestamp", event_msg({{"type", "error"}, {"message", "m"}}, ""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome home;
        fs::path path = home.codex_home() / "sessions" / "rollout-a.jsonl";
        testkit::write_file(path, meta("s1") + turn("t1", "gpt-x", std::nullopt, "2025-03-01T10:00:00Z") + c.line);
        auto found = extract_llm_message_events(10);
        ASSERT_EQ(found.size(), c.error ? 1u : 0u);
        if (found.empty()) continue;
        EXPECT_EQ(found[0].error, c.error);
        EXPECT_EQ(found[0].summary, c.summary);
        EXPECT_EQ(found[0].payload["attempt"], c.attempt);
    }
}

TEST_F(LlmEvents, ResponseItemFailureTakesItsOwnResponseId) {
    write("rollout-a.jsonl",
          meta("s1") + record("response_item", {{"type", "error"}, {"message", "boom"}, {"id", "resp_9"}}) +
              record("response_item", {{"type", "error"}, {"message", "b2"}, {"response_id", "resp_8"}, {"id", "x"}}));
    auto found = events();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].payload["response_id"], "resp_9");
    EXPECT_EQ(found[1].payload["response_id"], "resp_8");
}

TEST_F(LlmEvents, AnAnswerWithoutTimestampDoesNotAdvanceTheNumber) {
    write("rollout-a.jsonl", meta("s1") + answer(std::nullopt) + answer("") + answer("t1") + answer("t2"));
    EXPECT_THAT(ids(), ElementsAre("llm-s1-0", "llm-s1-1"));
}

TEST_F(LlmEvents, NumberingRestartsInEveryFileNewestFirst) {
    write("rollout-old.jsonl", meta("same") + answer("t1"), 500);
    write("rollout-new.jsonl", meta("same") + answer("t2") + answer("t3"), 10);
    EXPECT_THAT(ids(), ElementsAre("llm-same-0", "llm-same-1", "llm-same-0"));
    EXPECT_THAT(ids(1), ElementsAre("llm-same-0"));
    EXPECT_EQ(events(1)[0].ts, "t2");
    EXPECT_TRUE(events(0).empty());
}

TEST_F(LlmEvents, WithoutSessionMetaTheStemNamesTheSession) {
    write("rollout-stem.jsonl", answer("t1") + meta("") + answer("t2"));
    EXPECT_THAT(ids(), ElementsAre("llm-rollout-stem-0", "llm-rollout-stem-1"));
}

TEST_F(LlmEvents, BrokenLinesAndOtherRecordsArePassedOver) {
    write("rollout-a.jsonl", meta("s1") + "{not json\n" + "[1,2]\n" +
                                 R"({"type":5,"payload":{}})"
                                 "\n" +
                                 record("world_state", {{"role", "assistant"}}) + answer("t1") + "{\"type\":\"resp");
    EXPECT_THAT(ids(), ElementsAre("llm-s1-0"));
}

TEST_F(LlmEvents, EscapedRecordNamesAreStillRead) {
    write("rollout-a.jsonl",
          meta("s1") +
              R"({"timestamp":"t1","type":"response_item","payload":{"type":"message","role":"\u0061ssistant"}})"
              "\n");
    EXPECT_THAT(ids(), ElementsAre("llm-s1-0"));
}

TEST_F(LlmEvents, RecordsWithTheirTypeAfterThePayloadAreRead) {
    // The form a migrated session has: every key sorted.
    write("rollout-a.jsonl",
          R"({"payload":{"id":"s1","model_provider":"quarn"},"timestamp":"t0","type":"session_meta"})"
          "\n"
          R"({"payload":{"role":"assistant","type":"message"},"timestamp":"t1","type":"response_item"})"
          "\n");
    auto found = events();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "llm-s1-0");
    EXPECT_EQ(found[0].payload["provider"], "quarn");
}

TEST_F(LlmEvents, CarriageReturnsBeforeLineFeedsAreNoPartOfALine) {
    std::string text = meta("s1") + answer("t1");
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write("rollout-a.jsonl", crlf);
    EXPECT_THAT(ids(), ElementsAre("llm-s1-0"));
}

TEST_F(LlmEvents, ProviderChangesAndTheConfiguredEndpoint) {
    testkit::write_file(m_home.codex_home() / "config.toml",
                        "[model_providers.quarn]\nbase_url = \"https://gw.corp.example/v1?k=1\"\n");
    write("rollout-a.jsonl",
          meta("s1", "openai") + answer("t1") +
              event_msg({{"type", "thread_settings_applied"}, {"thread_settings", {{"model_provider_id", "Quarn"}}}}) +
              answer("t2") + record("turn_context", {{"turn_id", "t"}, {"base_url", "https://own.example/v1#x"}}) +
              answer("t3"));
    auto found = events();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].payload["endpoint"], build_settings::openai_api_base_url);
    EXPECT_EQ(found[1].payload["provider"], "quarn");
    EXPECT_EQ(found[1].payload["endpoint"], "https://gw.corp.example/v1");
    EXPECT_EQ(found[2].payload["endpoint"], "https://own.example/v1");
}

// The gateway token config.toml holds is masked in a failure's text in any form, also where it would
// straddle the cut of the text, and also in the message and error fields of every failure kind.
TEST_F(LlmEvents, TheManagedBearerNeverShowsInAFailure) {
    const std::string bearer = "gwtok0ab1cd2ef3gh4ij5kl6mn7op8qr9st";
    testkit::write_file(m_home.codex_home() / "config.toml",
                        "[model_providers.quarn]\nbase_url = \"https://gw.example/v1\"\n"
                        "experimental_bearer_token = \"" +
                            bearer + "\"\n");
    const std::string lines[] = {
        event_msg({{"type", "error"}, {"message", "rejected key " + bearer + " (401)"}}),
        event_msg({{"type", "stream_error"}, {"message", std::string(1995, 'x') + bearer}}),
        event_msg({{"type", "task_complete"}, {"error", {{"message", "used:" + bearer}}}}),
        record("response_item", {{"type", "error"}, {"error", {{"code", bearer}}}}),
    };
    std::string text = meta("s1", "quarn");
    for (const auto& line : lines) text += line;
    write("rollout-a.jsonl", text);
    auto found = events();
    ASSERT_EQ(found.size(), std::size(lines));
    for (const auto& event : found) {
        ASSERT_TRUE(event.error);
        for (std::size_t i = 0; i + 8 <= bearer.size(); ++i)
            EXPECT_EQ(event.error->find(bearer.substr(i, 8)), std::string::npos) << *event.error;
        EXPECT_EQ(event.summary.find(bearer.substr(0, 8)), std::string::npos);
    }
}

TEST_F(LlmEvents, InvalidUtf8DropsASmallFile) {
    write("rollout-bad.jsonl", meta("bad") + answer("t1") + "\xff\n", 10);
    write("rollout-good.jsonl", meta("good") + answer("t1"), 20);
    EXPECT_THAT(ids(), ElementsAre("llm-good-0"));
}

TEST_F(LlmEvents, OnlyTheLast10MiBAreRead) {
    // A filler line that no reader looks at, sized so the file reaches exactly `size` bytes.
    auto file_of_size = [](std::size_t size, const std::string& head, const std::string& tail) {
        std::string filler_start = R"({"type":"filler","payload":{"x":")";
        std::string filler_end = "\"}}\n";
        std::size_t pad = size - head.size() - tail.size() - filler_start.size() - filler_end.size();
        return head + filler_start + std::string(pad, 'x') + filler_end + tail;
    };
    std::string head = meta("s1");
    // Written by hand: a JSON writer would repair the stray byte.
    std::string tail =
        "{\"timestamp\":\"t0\",\"type\":\"turn_context\",\"payload\":{\"model\":\"m\xff\"}}\n" + answer("t1");
    std::string exact = file_of_size(session_tail_bytes, head, tail);
    ASSERT_EQ(exact.size(), session_tail_bytes);

    struct Case {
        const char* name;
        std::size_t size;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"one byte less: read whole, invalid UTF-8 drops it", session_tail_bytes - 1, {}},
        {"exactly 10 MiB: read whole too", session_tail_bytes, {}},
        {"one byte more: the tail only, repaired", session_tail_bytes + 1, {"llm-rollout-big-0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome home;
        testkit::write_file(home.codex_home() / "sessions/rollout-big.jsonl", file_of_size(c.size, head, tail));
        auto found = extract_llm_message_events(10);
        std::vector<std::string> got;
        for (const auto& event : found) got.push_back(event.id);
        EXPECT_EQ(got, c.ids);
        if (found.empty()) continue;
        EXPECT_FALSE(found[0].payload.contains("cwd"));  // the session's first line lay before the tail
        EXPECT_EQ(found[0].payload["provider"], "unavailable");
        EXPECT_EQ(found[0].payload["model"], "m\uFFFD");
    }

    // Valid throughout and exactly 10 MiB: the session's first line counts.
    testkit::TempHome home;
    std::string valid_tail = turn("t1", "m", std::nullopt, "t0") + answer("t1");
    testkit::write_file(home.codex_home() / "sessions/rollout-big.jsonl",
                        file_of_size(session_tail_bytes, head, valid_tail));
    auto found = extract_llm_message_events(10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "llm-s1-0");
    EXPECT_EQ(found[0].payload["cwd"], "/w");
}

TEST_F(LlmEvents, HeartbeatSessionsGiveNoEvents) {
    const json::Map harness = json::Map::array({"environments.environment_context"});
    const json::Map user_text = json::Map::array({"user.text"});
    struct Case {
        const char* name;
        std::string users;
        bool heartbeat;
    };
    const Case cases[] = {
        {"user message", user("You were AWAKENED for a Routine Heartbeat."), true},
        {"harness text passed over",
         user("<environment_context/>", harness) + user("awakened for a routine heartbeat", user_text), true},
        {"kinds without texts count as none", user("awakened for a routine heartbeat", json::Map::array({1, nullptr})),
         true},
        {"kinds that are no array", user("awakened for a routine heartbeat", json::Map("user.text")), true},
        {"only a later message", user("hello", user_text) + user("awakened for a routine heartbeat", user_text), false},
        {"harness text holding the phrase", user("awakened for a routine heartbeat", harness) + user("hello"), false},
        {"no user message", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome home;
        fs::path path = home.codex_home() / "sessions/rollout-h.jsonl";
        testkit::write_file(path, meta("h") + c.users + answer("t1"));
        EXPECT_EQ(first_user_text_is_routine_heartbeat(path), c.heartbeat);
        EXPECT_EQ(extract_llm_message_events(10).size(), c.heartbeat ? 0u : 1u);
    }
}

TEST_F(LlmEvents, TheHeartbeatWindowIs128KiB) {
    std::string filler = record("filler", {{"x", std::string(heartbeat_window_bytes, 'x')}});
    fs::path path =
        write("rollout-h.jsonl", meta("h") + filler + user("awakened for a routine heartbeat") + answer("t1"));
    EXPECT_FALSE(first_user_text_is_routine_heartbeat(path));
    EXPECT_EQ(events().size(), 1u);
}

TEST(LlmEventsWithoutHome, NoCodexHomeGivesNothing) {
    testkit::TempHome home;
    home.env().unset("CODEX_HOME");
    home.env().unset("HOME");
    EXPECT_TRUE(extract_llm_message_events(10).empty());
    EXPECT_TRUE(extract_llm_message_events_from_paths({"/nonexistent/rollout-x.jsonl"}, 10).empty());
}
