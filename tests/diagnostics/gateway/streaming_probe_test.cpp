#include "diagnostics/gateway/streaming_probe.hpp"

#include <gmock/gmock.h>

#include "diagnostics/gateway/sse_probe.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

using namespace quarn::history;
using namespace std::chrono_literals;
using quarn::testkit::FakeGateway;
using quarn::testkit::Reply;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

struct NoProxyEnv {
    quarn::testkit::ScopedEnv env;
    NoProxyEnv() {
        for (auto name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                          "NO_PROXY", "no_proxy"})
            env.unset(name);
    }
};

Reply event_stream(std::vector<std::string> chunks) {
    return Reply{.content_type = "text/event-stream", .chunks = std::move(chunks), .chunk_delay = 5ms};
}

const std::string created =
    "event: response.created\ndata: {\"type\":\"response.created\",\"response\":{\"id\":\"resp_7\","
    "\"status\":\"in_progress\",\"metadata\":{\"provider\":\"azure\"}}}\n\n";
const std::string no_event(no_valid_sse_event);

}  // namespace

TEST(ProbeResponsesStreaming, JudgesTheStreamAsItArrives) {
    NoProxyEnv clean;
    const std::string html = "<html>" + std::string(600, 'h') + "</html>";
    std::string comments;
    while (comments.size() <= sse_probe_max_bytes) comments += ": " + std::string(500, 'c') + "\n";
    struct Case {
        const char* name;
        Reply reply;
        ProbeResult expected;  // latency left out
    };
    const Case cases[] = {
        {"created, then failed",
         event_stream({created,
                       "event: response.failed\ndata: {\"type\":\"response.failed\",\"response\":{"
                       "\"id\":\"resp_7\",\"status\":\"failed\",\"error\":{\"message\":\"quota exhausted\"}}}"
                       "\n\n"}),
         {.http_status = 200, .upstream_error = "quota exhausted", .response_id = "resp_7"}},
        {"created, then an output item",
         event_stream({created,
                       "event: response.output_item.added\ndata: {\"type\":\"response.output_item.added\","
                       "\"output_index\":0,\"item\":{\"id\":\"msg_1\",\"type\":\"message\"}}\n\n",
                       "data: [DONE]\n\n"}),
         {.ok = true, .http_status = 200, .provider = "azure", .response_id = "resp_7"}},
        {"data lines split across chunks",
         event_stream({"data: {\"type\":\"response.completed\",\n", "data: \"response\":{\"id\":\"r9\",\"stat",
                       "us\":\"completed\"}}\n", "\n"}),
         {.ok = true, .http_status = 200, .response_id = "r9"}},
        {"only [DONE]", event_stream({"data: [DONE]\n\n"}), {.http_status = 200, .upstream_error = no_event}},
        {"64 KiB of comments before a completed frame",
         event_stream({comments, "data: {\"type\":\"response.completed\"}\n\n"}),
         {.http_status = 200, .upstream_error = no_event}},
        {"401 with a JSON error",
         Reply::json(R"({"error":{"message":"Invalid token","type":"auth"},"id":"req_1"})", 401),
         {.http_status = 401, .upstream_error = "Invalid token", .response_id = "req_1"}},
        {"502 HTML cut at 300",
         Reply{.status = 502, .body = html, .content_type = "text/html"},
         {.http_status = 502, .upstream_error = html.substr(0, 300) + "…(截断)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGateway gateway;
        gateway.on("POST", "/v1/responses", c.reply);
        ProbeResult result =
            probe_responses_streaming({}, gateway.url("/v1//"), "gw-token", "gpt-5.5", std::string("high"));
        result.latency_ms = 0;
        EXPECT_EQ(result, c.expected);
        auto requests = gateway.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/v1/responses");
        EXPECT_EQ(requests[0].header("authorization"), "Bearer gw-token");
        EXPECT_EQ(requests[0].header("accept"), "text/event-stream");
        EXPECT_EQ(requests[0].header("content-type"), "application/json");
        EXPECT_EQ(requests[0].body, responses_probe_body("gpt-5.5", std::string("high"), true));
    }
}

TEST(ProbeResponsesStreaming, AnInvalidUtf8LineIsAReadFailureOfASuccessfulAnswer) {
    NoProxyEnv clean;
    FakeGateway gateway;
    gateway.on("POST", "/responses", event_stream({"data: {\"type\":\"response.completed\",\"t\":\"\xff\xfe\"}\n\n"}));
    auto result = probe_responses_streaming({}, gateway.origin(), "gw-token", "m", std::nullopt);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.http_status, 200);
    ASSERT_TRUE(result.upstream_error);
    EXPECT_THAT(*result.upstream_error, StartsWith("网络错误: "));
}

TEST(ProbeResponsesStreaming, ARefusedConnectionShowsNoProxyPassword) {
    NoProxyEnv clean;
    const std::string proxy =
        "http://probe-user:proxy-pass-123@127.0.0.1:" + std::to_string(quarn::testkit::unused_loopback_port());
    clean.env.set("HTTP_PROXY", proxy);
    GatewayClient client{.proxy_url = proxy};
    for (const auto& base : {std::string("http://127.0.0.1:") + std::to_string(quarn::testkit::unused_loopback_port()),
                             std::string("http://127.0.0.1:9/v1")}) {
        SCOPED_TRACE(base);
        for (const GatewayClient& via : {GatewayClient{}, client}) {
            auto result = probe_responses_streaming(via, base, "gw-token", "m", std::nullopt);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.http_status, 0);
            ASSERT_TRUE(result.upstream_error);
            EXPECT_THAT(*result.upstream_error, StartsWith("网络错误: "));
            EXPECT_THAT(*result.upstream_error, Not(HasSubstr("proxy-pass-123")));
            EXPECT_THAT(*result.upstream_error, Not(HasSubstr("gw-token")));
        }
    }
}

TEST(ProbeResponsesStreaming, LatencyRunsUntilTheDecision) {
    NoProxyEnv clean;
    FakeGateway gateway;
    // The deciding frame comes a second after the announcement; the first chunk alone decides nothing.
    gateway.on("POST", "/responses",
               Reply{.content_type = "text/event-stream",
                     .chunks = std::vector<std::string>{created, "data: {\"type\":\"response.completed\"}\n\n"},
                     .chunk_delay = 1s});
    auto result = probe_responses_streaming({}, gateway.origin(), "gw-token", "m", std::nullopt);
    EXPECT_TRUE(result.ok);
    EXPECT_GE(result.latency_ms, 1000u);
}

// A gateway that accepts and never answers, and one that keeps its stream alive with a comment every
// few milliseconds and never decides, both end at the probe's limit, which the error names.
TEST(ProbeResponsesStreaming, SilentAndPingDripGatewaysEndAtTheProbeLimit) {
    NoProxyEnv clean;
    struct Case {
        const char* name;
        Reply reply;
        std::uint16_t status;
        // The dripping gateway's status must arrive before the limit, which a loaded machine can delay.
        std::chrono::milliseconds limit;
        const char* error;
    };
    const Case cases[] = {
        {"never answers", Reply{.body = "{}", .delay = 10min}, 0, 300ms,
         "网络错误: the streaming probe's limit of 300 ms ran out"},
        {"pings for ever",
         Reply{.content_type = "text/event-stream",
               .chunks = std::vector<std::string>(100000, ": ping\n\n"),
               .chunk_delay = 20ms},
         200, 3000ms, "网络错误: the streaming probe's limit of 3000 ms ran out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGateway gateway;
        gateway.on("POST", "/responses", c.reply);
        GatewayClient client{.probe_limit = c.limit};
        ProbeResult result = probe_responses_streaming(client, gateway.origin(), "gw-token", "m", std::nullopt);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.http_status, c.status);
        EXPECT_EQ(result.upstream_error, c.error);
    }
}
