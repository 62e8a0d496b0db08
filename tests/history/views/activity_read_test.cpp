// Reading the activity log back: one line at a time, the audit document, the Activity list with the
// model calls of the session files, and the page's errors.
#include "history/activity/activity_read.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <regex>

#include "history/views/session_files.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

fs::path log_path(const testkit::TempHome& home) {
    return home.codex_home() / "quarn-activity.jsonl";
}

std::string stored(std::string id, std::string ts, std::string status = "ok") {
    return fmt::format(R"({{"id":"{}","ts":"{}","type":"t","summary":"s","status":"{}","payload":{{}}}})", id, ts,
                       status) +
           "\n";
}

std::vector<std::string> ids(const std::vector<shell::ActivityEvent>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(event.id);
    return out;
}

}  // namespace

TEST(ActivityEventFromLine, WhichLinesRead) {
    struct Case {
        const char* name;
        std::string line;
        bool reads;
    } cases[] = {
        {"all keys", R"({"id":"a","ts":"t","type":"x","summary":"s","status":"ok","payload":{"k":1},"error":"e"})",
         true},
        {"error null", R"({"id":"a","ts":"t","type":"x","summary":"s","status":"ok","payload":1,"error":null})", true},
        {"payload null", R"({"id":"a","ts":"t","type":"x","summary":"s","status":"ok","payload":null})", true},
        {"another key", R"({"id":"a","ts":"t","type":"x","summary":"s","status":"ok","payload":[],"more":1})", true},
        {"blanks around",
         "  {\"id\":\"a\",\"ts\":\"t\",\"type\":\"x\",\"summary\":\"s\",\"status\":\"ok\",\"payload\":0} \t", true},
        {"no payload", R"({"id":"a","ts":"t","type":"x","summary":"s","status":"ok"})", false},
        {"numeric id", R"({"id":1,"ts":"t","type":"x","summary":"s","status":"ok","payload":{}})", false},
        {"status twice", R"({"id":"a","ts":"t","type":"x","summary":"s","status":"ok","status":"failed","payload":{}})",
         false},
        {"error a number", R"({"id":"a","ts":"t","type":"x","summary":"s","status":"ok","payload":{},"error":3})",
         false},
        {"no summary", R"({"id":"a","ts":"t","type":"x","status":"ok","payload":{}})", false},
        {"an array", R"([{"id":"a"}])", false},
        {"torn", R"({"id":"a","ts":"t","type":"x","summ)", false},
        {"bad byte",
         "{\"id\":\"a\xff\",\"ts\":\"t\",\"type\":\"x\",\"summary\":\"s\",\"status\":\"ok\",\"payload\":{}}", false},
        {"blank", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(activity_event_from_line(c.line).has_value(), c.reads) << c.name;
    auto event = activity_event_from_line(cases[1].line);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->error);
}

TEST(KeepFailed, OnlyTheExactStatus) {
    std::vector<shell::ActivityEvent> events;
    for (const char* status : {"failed", "Failed", "error", "ok", "failed"})
        events.push_back({.id = status, .status = status});
    EXPECT_THAT(ids(keep_failed(events)), ::testing::ElementsAre("failed", "failed"));
}

TEST(ReadStoredActivity, TheWindowIsTakenBeforeParsingAndBadLinesCostOnlyThemselves) {
    testkit::TempHome home;
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        if (i >= 610 && i < 620)
            text += "\n";
        else if (i == 700)
            text += "{\"id\":\"bad\xc3\",\"ts\":\"x\"}\n";  // a byte that is no UTF-8
        else
            text += stored(fmt::format("e{}", i), "2025-01-01T00:00:00Z");
    }
    text += R"({"id":"torn","ts":"2025)";  // a write caught half-way
    testkit::write_file(log_path(home), text);
    auto events = read_stored_activity(400);
    // The last 400 lines are 601..999 and the torn one: 10 blank, one bad, one torn.
    ASSERT_EQ(events.size(), 388u);
    EXPECT_EQ(events.front().id, "e601");
    EXPECT_EQ(events.back().id, "e999");
    EXPECT_EQ(read_stored_activity(every_line).size(), 989u);
}

TEST(ReadStoredActivity, NoLogGivesNothing) {
    testkit::TempHome home;
    EXPECT_TRUE(read_stored_activity(400).empty());
    EXPECT_TRUE(activity_log().empty());
}

TEST(ActivityLog, NewestFirstByTextStoredBeforeModelCallsOnATieAtMostThreeHundred) {
    using namespace testkit::lines;
    testkit::TempHome home;
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += stored(fmt::format("e{:03}", i), fmt::format("2025-01-01T00:{:02}:{:02}Z", i / 60, i % 60));
    text += stored("tie", "2025-05-01T10:00:00Z");
    text += stored("same-second", "2025-05-01T10:00:01Z");
    testkit::write_file(log_path(home), text);
    testkit::write_file(
        home.codex_home() / "sessions/rollout-s1.jsonl",
        meta("s1") + turn("m") + answer("a", "2025-05-01T10:00:00Z") + answer("b", "2025-05-01T10:00:01.500Z"));
    auto events = activity_log();
    ASSERT_EQ(events.size(), 300u);
    // "Z" sorts after ".": the record of the whole second comes before the event within it.
    std::vector<std::string> order = ids(events);
    EXPECT_THAT(std::vector<std::string>(order.begin(), order.begin() + 4),
                ::testing::ElementsAre("same-second", "llm-s1-1", "tie", "llm-s1-0"));
    EXPECT_EQ(events.back().id, "e104");
}

TEST(ExportActivityAudit, TheDocumentIsByteForByteTheExpectedOne) {
    testkit::TempHome home;
    testkit::write_file(
        log_path(home),
        R"({"id":"a1","ts":"2025-01-01T00:00:01Z","type":"config.sync","summary":"同步失败","status":"failed","payload":{"z":1,"a":{"y":[],"b":{}}},"error":"出错了"})"
        "\n"
        R"({"id":"a2","ts":"2025-01-01T00:00:03Z","type":"auth.session","summary":"s","status":"ok","payload":null,"error":null,"extra":true})"
        "\r\n"
        R"({"id":"dup","ts":"2025-01-01T00:00:09Z","type":"x","summary":"s","status":"ok","status":"ok","payload":{}})"
        "\n"
        R"({"id":"nopayload","ts":"2025-01-01T00:00:09Z","type":"x","summary":"s","status":"ok"})"
        "\n"
        R"({"id":5,"ts":"2025-01-01T00:00:09Z","type":"x","summary":"s","status":"ok","payload":{}})"
        "\n"
        "{\"id\":\"bad\xff\",\"ts\":\"2025-01-01T00:00:09Z\",\"type\":\"x\",\"summary\":\"s\",\"status\":\"ok\","
        "\"payload\":{}}\n"
        R"({"id":"a3","ts":"2025-01-01T00:00:02.5Z","type":"client.error","summary":"s","status":"failed","payload":[1,"二"]})"
        "\n");
    std::string document = export_activity_audit();
    std::regex stamp(R"("exported_at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")");
    ASSERT_TRUE(std::regex_search(document, stamp)) << document;
    EXPECT_EQ(std::regex_replace(document, stamp, R"("exported_at": "<now>")"), R"({
  "client_version": "0.7.1",
  "event_count": 3,
  "events": [
    {
      "id": "a2",
      "payload": null,
      "status": "ok",
      "summary": "s",
      "ts": "2025-01-01T00:00:03Z",
      "type": "auth.session"
    },
    {
      "id": "a3",
      "payload": [
        1,
        "二"
      ],
      "status": "failed",
      "summary": "s",
      "ts": "2025-01-01T00:00:02.5Z",
      "type": "client.error"
    },
    {
      "error": "出错了",
      "id": "a1",
      "payload": {
        "a": {
          "b": {},
          "y": []
        },
        "z": 1
      },
      "status": "failed",
      "summary": "同步失败",
      "ts": "2025-01-01T00:00:01Z",
      "type": "config.sync"
    }
  ],
  "exported_at": "<now>",
  "kind": "quarn-activity-audit",
  "platform": "macos",
  "schema_version": 1
})");
}

TEST(ExportActivityAudit, AnEmptyLogGivesAnEmptyList) {
    testkit::TempHome home;
    std::string document = export_activity_audit();
    EXPECT_THAT(document, HasSubstr("\"event_count\": 0,\n  \"events\": [],\n"));
    EXPECT_FALSE(document.ends_with("\n"));
}

TEST(RecordClientError, SummaryErrorTextAndKind) {
    std::string long_message(3000, 'x');
    struct Case {
        const char* name;
        std::string message;
        std::optional<std::string_view> kind;
        std::string summary;
        std::size_t error_chars;
        std::string error_kind;
    } cases[] = {
        {"3000 characters", long_message, "error", std::string(120, 'x'), 2000, "error"},
        {"error and stack", "TypeError: x is undefined\r\n    at f (app.js:1)", "unhandledrejection",
         "TypeError: x is undefined", 46, "unhandledrejection"},
        {"empty", "", std::nullopt, "客户端错误", 0, "error"},
        {"starts with a line break", "\nlater", std::nullopt, "客户端错误", 6, "error"},
    };
    for (const auto& c : cases) {
        testkit::TempHome home;
        record_client_error(c.message, c.kind);
        auto events = read_stored_activity(every_line);
        ASSERT_EQ(events.size(), 1u) << c.name;
        const auto& event = events[0];
        EXPECT_EQ(event.type, "client.error") << c.name;
        EXPECT_EQ(event.status, "failed") << c.name;
        EXPECT_EQ(event.summary, c.summary) << c.name;
        EXPECT_EQ(event.error.value_or("").size(), c.error_chars) << c.name;
        EXPECT_EQ(event.payload["error_kind"], c.error_kind) << c.name;
        EXPECT_EQ(event.payload["source"], "client") << c.name;
    }
}

TEST(RecordClientError, ABearerTokenInTheMessageIsStoredRedacted) {
    testkit::TempHome home;
    record_client_error("fetch failed: Authorization: Bearer eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl\nat x", "error");
    std::string line = testkit::read_file(log_path(home));
    EXPECT_THAT(line, Not(HasSubstr("eyJ")));
    EXPECT_THAT(line, HasSubstr("<redacted>"));
    auto events = read_stored_activity(every_line);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_THAT(events[0].summary, HasSubstr("fetch failed"));
}

// A secret cut in two by the limits of the error text (2000) or the summary (120) is no longer
// recognised: the message is redacted before either cut.
TEST(RecordClientError, ASecretAcrossEitherCutLeavesNoPiece) {
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NSIsIm5hbWUiOiJtZSJ9.c2lnbmF0dXJlLXZhbHVl";
    const std::string messages[] = {std::string(1970, 'x') + " " + jwt, std::string(90, 'y') + " " + jwt + "\nat f"};
    for (const auto& message : messages) {
        testkit::TempHome home;
        record_client_error(message, "error");
        std::string line = testkit::read_file(log_path(home));
        for (std::size_t i = 0; i + 8 <= jwt.size(); ++i) EXPECT_THAT(line, Not(HasSubstr(jwt.substr(i, 8))));
    }
}

// A line the app did not write, or wrote under older rules, is redacted on every way out.
TEST(ReadStoredActivity, StoredTextIsRedactedAgainOnTheWayOut) {
    testkit::TempHome home;
    testkit::write_file(
        log_path(home),
        R"({"id":"f1","ts":"2025-01-01T00:00:00Z","type":"x","summary":"key sk-org-demo-gateway-7d2c5e",)"
        R"("status":"failed","error":"Authorization: Bearer tok-4242-secret","payload":{"password":"pw-99-secret",)"
        R"("note":"url https://u:pass-77@h.example/p?k=q-55"}})"
        "\n");
    const char* secrets[] = {"7d2c5e", "tok-4242", "pw-99", "pass-77", "q-55"};
    std::string shown = export_activity_audit();
    for (const auto& event : activity_log()) shown += json::dump(event.to_json());
    for (const char* secret : secrets) EXPECT_THAT(shown, Not(HasSubstr(secret)));
    auto events = read_stored_activity(every_line);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].summary, "key <redacted>");
    EXPECT_EQ(events[0].error, "Authorization: Bearer <redacted>");
}
