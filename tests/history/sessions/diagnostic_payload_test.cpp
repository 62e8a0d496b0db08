#include "history/sessions/diagnostic_payload.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::history;

namespace {

CallFacts failure(std::string error, std::optional<std::uint16_t> status = std::nullopt) {
    CallFacts facts;
    facts.session_id = "s1";
    facts.completed_at = "2025-03-01T10:00:01Z";
    facts.error = std::move(error);
    facts.http_status = status;
    return facts;
}

}  // namespace

TEST(DiagnosticPayload, AnAnswerHasNoFailureFields) {
    CallFacts facts;
    facts.session_id = "s1";
    facts.completed_at = "2025-03-01T10:00:01.100Z";
    facts.started_at = "2025-03-01T10:00:00.900Z";
    facts.model = "gpt-x";
    facts.response_id = "resp_1";
    auto payload = diagnostic_payload(facts);
    EXPECT_EQ(json::dump(payload),
              R"({"attempt":null,"attempt_state":"unavailable","completed_at":"2025-03-01T10:00:01.100Z",)"
              R"("config_source":"stale_or_unknown_provider","conversation_id":"s1","correlation_id":"s1",)"
              R"("correlation_reason":"session_id_fallback","correlation_scope":"local_turn",)"
              R"("diagnostic_origin":"codex_transport","duration_ms":200,"endpoint":"unavailable",)"
              R"("failure_reason":null,"failure_stage":null,"gateway_request_id":null,)"
              R"("gateway_request_id_reason":"not_emitted_by_local_rollout","gateway_request_id_state":"unavailable",)"
              R"("http_status":null,"model":"gpt-x","provider":"unavailable","response_id":"resp_1",)"
              R"("session_id":"s1","started_at":"2025-03-01T10:00:00.900Z"})");
}

TEST(DiagnosticPayload, CorrelatesWithTheTurnAndTheManagedProvider) {
    CallFacts facts = failure("boom");
    facts.turn_id = "";
    facts.provider = "quarn";
    facts.attempt = 3;
    auto payload = diagnostic_payload(facts);
    EXPECT_EQ(payload["correlation_id"], "");  // an empty turn id still counts
    EXPECT_EQ(payload["correlation_reason"], "turn_id");
    EXPECT_EQ(payload["config_source"], "managed_config");
    EXPECT_EQ(payload["attempt"], 3);
    EXPECT_EQ(payload["attempt_state"], "explicit_in_local_error");
    EXPECT_EQ(payload["failure_detail"], "boom");

    facts.provider = "Quarn";
    EXPECT_EQ(diagnostic_payload(facts)["config_source"], "stale_or_unknown_provider");
}

TEST(DiagnosticPayload, ClassifiesTheErrorText) {
    struct Case {
        const char* error;
        std::optional<std::uint16_t> status;
        const char* stage;
        const char* reason;
        json::Map request_id;
    };
    const Case cases[] = {
        {"stream error: Request ID: req_7f3a; retry 2/5", {}, "sse_stream", "unknown", "req_7f3a"},
        {"request_id=  'abc.def:1' more", {}, "request", "unknown", "abc.def:1"},
        {"request_id: ???", {}, "request", "unknown", nullptr},
        {"HTTP 403 Forbidden", 403, "http_response", "forbidden", nullptr},
        {"model gpt-x is not in the whitelist", {}, "provider_selection", "model_not_allowed", nullptr},
        {"unexpected status 401 Unauthorized: denied model not in whitelist, url: http://127.0.0.1:9/v1/responses, "
         "request id: req_abc123",
         401, "http_response", "model_not_allowed", "req_abc123"},
        {"connection reset by peer", {}, "dns_connect", "unknown", nullptr},
        {"connection reset by peer", 502, "dns_connect", "http_error", nullptr},
        {"failed to parse response: idle timeout", {}, "post_response_parse", "timeout", nullptr},
        {"error decoding response body", {}, "request", "unknown", nullptr},
        {"额度不足", {}, "request", "org_quota_exhausted", nullptr},
        {"Quota exceeded for this month", 429, "http_response", "org_quota_exhausted", nullptr},
        {"stream disconnected before completion", {}, "sse_stream", "stream_disconnected", nullptr},
        {"dns lookup failed", {}, "dns_connect", "dns_failure", nullptr},
        {"{\"response_id\":\"resp_2\"}", {}, "request", "unknown", "resp_2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto payload = diagnostic_payload(failure(c.error, c.status));
        EXPECT_EQ(payload["failure_stage"], c.stage);
        EXPECT_EQ(payload["failure_reason"], c.reason);
        EXPECT_EQ(payload["gateway_request_id"], c.request_id);
        EXPECT_EQ(payload["gateway_request_id_state"], c.request_id.is_null() ? "unavailable" : "available");
        EXPECT_EQ(payload["http_status"], c.status ? json::Map(*c.status) : json::Map());
    }
}

TEST(DiagnosticPayload, CutsARequestIdAt128Characters) {
    std::string id(200, 'a');
    EXPECT_EQ(diagnostic_payload(failure("request id: " + id))["gateway_request_id"], std::string(128, 'a'));
}

TEST(DiagnosticPayload, RedactsTheDetailAndLeavesOutAnEmptyOne) {
    auto payload = diagnostic_payload(failure("denied: Authorization: Bearer sk-abc\nnext"));
    EXPECT_EQ(payload["failure_detail"], "denied: Authorization: Bearer <redacted> next");
    EXPECT_FALSE(diagnostic_payload(failure("")).contains("failure_detail"));
}

TEST(DiagnosticPayload, DurationNeverNegativeAndNullWhenUnreadable) {
    struct Case {
        std::optional<std::string> start;
        const char* end;
        json::Map duration;
    };
    const Case cases[] = {
        {"2025-03-01T10:00:00.900Z", "2025-03-01T10:00:01.100Z", 200},
        {"2025-03-01T10:00:02Z", "2025-03-01T10:00:01Z", 0},
        {"yesterday", "2025-03-01T10:00:01Z", nullptr},
        {"2025-03-01T10:00:00Z", "soon", nullptr},
        {std::nullopt, "2025-03-01T10:00:01Z", nullptr},
    };
    for (const auto& c : cases) {
        CallFacts facts;
        facts.started_at = c.start;
        facts.completed_at = c.end;
        EXPECT_EQ(diagnostic_payload(facts)["duration_ms"], c.duration) << c.start.value_or("(none)");
    }
}

TEST(Rfc3339EpochMillis, ReadsTheFieldsAsUtc) {
    struct Case {
        const char* in;
        std::optional<std::int64_t> out;
    };
    const Case cases[] = {
        {"2024-02-29T23:59:59Z", 1709251199000},
        {"2024-02-29T23:59:59+08:00", 1709251199000},
        {"2024-02-29T23:59:59.5Z", 1709251199500},
        {"2024-02-29T23:59:59.123456Z", 1709251199123},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1000},
        {"2000-03-01T00:00:00Z", 951868800000},
        {"2024-02-29 23:59:59Z", std::nullopt},
        {"2024-02-29T23:59:59.Z", std::nullopt},
        {"2024-02-29T23:59:5", std::nullopt},
        {"2024-0a-29T23:59:59Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(rfc3339_epoch_millis(c.in), c.out);
    }
}

TEST(AnswerFallbacks, ResponseIdAndMessageText) {
    EXPECT_EQ(answer_response_id({{"response_id", "r1"}, {"response", {{"id", "r2"}}}}), "r1");
    EXPECT_EQ(answer_response_id({{"response_id", 5}, {"response", {{"id", "r2"}}}}), "r2");
    EXPECT_EQ(answer_response_id({{"id", "m1"}}), std::nullopt);
    EXPECT_EQ(message_text_fallback({{"content", "hi"}}), "hi");
    EXPECT_EQ(message_text_fallback({{"content", 3}}), std::nullopt);
}
