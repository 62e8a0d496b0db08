/*
 * Sends real requests through probe_responses to a fake gateway on the loopback interface and
 * checks both ends: the ProbeResult that comes back and the request that arrived. The other tests
 * cover a port nobody listens on, a remote address over plain http, and the moment at which
 * latency is taken. Each test first clears the proxy variables, since the request could otherwise
 * follow the settings of the machine.
 */
#include "diagnostics/gateway/responses_probe.hpp"

#include <gmock/gmock.h>

#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

using namespace quarn::history;
using namespace std::chrono_literals;
using quarn::testkit::FakeGateway;
using quarn::testkit::Reply;
using ::testing::HasSubstr;

namespace {

// Has to be created before the probe runs and live until it is done. Both spellings go, as either
// can apply.
struct NoProxyEnv {
    quarn::testkit::ScopedEnv env;
    NoProxyEnv() {
        for (auto name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                          "NO_PROXY", "no_proxy"})
            env.unset(name);
    }
};

// Spelled out here, so a change to the marker's wording fails this test.
const std::string truncation = "…(截断)";

}  // namespace

TEST(ProbeResponses, ReducesEachAnswerToOneResult) {
    NoProxyEnv clean;
    // 1000 characters in all, so the cut at 300 keeps the 6 of the tag and 294 times x.
    const std::string html = "<html>" + std::string(994, 'x');
    struct Case {
        const char* name;
        Reply reply;
        ProbeResult expected;  // latency left out
    };
    // A 401 with an empty body gives an empty error text, a 201 gives none at all; the comparison
    // tells the two apart.
    const Case cases[] = {
        {"metadata provider and id",
         Reply::json(R"({"id":"resp_1","metadata":{"provider":"az"},"provider":"oa"})"),
         {.ok = true, .http_status = 200, .provider = "az", .response_id = "resp_1"}},
        {"top-level provider", Reply::json(R"({"object":"response","provider":"oa"})"),
         {.ok = true, .http_status = 200, .provider = "oa"}},
        {"error message on 200",
         Reply::json(R"({"error":{"message":"quota"}})"),
         {.http_status = 200, .upstream_error = "quota"}},
        {"error text on 200", Reply::json(R"({"error":"refused"})"), {.http_status = 200, .upstream_error = "refused"}},
        {"error without message", Reply::json(R"({"error":{"code":5},"id":"r"})"),
         {.ok = true, .http_status = 200, .response_id = "r"}},
        {"plain text", Reply::text("pong"), {.http_status = 200, .upstream_error = "pong"}},
        {"an intercepting proxy's page on 200",
         Reply{.status = 200, .body = html, .content_type = "text/html"},
         {.http_status = 200, .upstream_error = html.substr(0, 300) + truncation}},
        {"201", Reply::json(R"({"id":"r"})", 201), {.http_status = 201, .response_id = "r"}},
        {"401 with an empty body", Reply::text("", 401), {.http_status = 401, .upstream_error = ""}},
        {"500 HTML cut at 300",
         Reply{.status = 500, .body = html, .content_type = "text/html"},
         {.http_status = 500, .upstream_error = html.substr(0, 300) + truncation}},
        {"403 with the gateway's message",
         Reply::json(R"({"error":{"message":"invalid token"}})", 403),
         {.http_status = 403, .upstream_error = "invalid token"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGateway gateway;
        gateway.on("POST", "/v1/responses", c.reply);
        // The base ends in two slashes, and the request still has to arrive at /v1/responses.
        ProbeResult result = probe_responses(gateway.url("/v1//"), "gw-token", "gpt-5.5", std::nullopt, 10);
        // The measured time differs from run to run, so it is set to the value the expected
        // results leave it at.
        result.latency_ms = 0;
        EXPECT_EQ(result, c.expected);
        auto requests = gateway.requests();
        // One request even after a 401 or 500: the probe reports the first answer and does not try
        // again.
        ASSERT_EQ(requests.size(), 1u);
        const auto& sent = requests[0];
        EXPECT_EQ(sent.path, "/v1/responses");
        EXPECT_EQ(sent.header("authorization"), "Bearer gw-token");
        EXPECT_EQ(sent.header("content-type"), "application/json");
        EXPECT_EQ(sent.body, responses_probe_body("gpt-5.5", std::nullopt, false));
    }
}

TEST(ProbeResponses, NoAnswerIsStatusZeroWithTheClientsText) {
    NoProxyEnv clean;
    auto result = probe_responses("http://127.0.0.1:" + std::to_string(quarn::testkit::unused_loopback_port()),
                                  "gw-token", "m", std::string("low"), 5);
    EXPECT_FALSE(result.ok);
    // Without an HTTP answer the status is 0, and provider and id stay unset.
    EXPECT_EQ(result.http_status, 0);
    ASSERT_TRUE(result.upstream_error);
    EXPECT_THAT(*result.upstream_error, ::testing::StartsWith("网络错误: "));
    EXPECT_FALSE(result.provider);
    EXPECT_FALSE(result.response_id);
}

TEST(ProbeResponses, TheTokenGoesToNoPlainHttpRemote) {
    NoProxyEnv clean;
    // The name ends in .invalid and never resolves, so a failure alone would prove little; the
    // words "plain http" show that the request was refused before it was sent. Loopback addresses
    // over http are accepted, as the other tests show.
    auto result = probe_responses("http://gateway.example.invalid/v1", "gw-secret-token", "m", std::nullopt, 5);
    EXPECT_EQ(result.http_status, 0);
    ASSERT_TRUE(result.upstream_error);
    EXPECT_THAT(*result.upstream_error, HasSubstr("plain http"));
    EXPECT_THAT(*result.upstream_error, ::testing::Not(HasSubstr("gw-secret-token")));
}

TEST(ProbeResponses, LatencyIsTakenWhenTheHeadersArrive) {
    NoProxyEnv clean;
    FakeGateway gateway;
    // The headers come at once, the rest of the body half a second later.
    gateway.on("POST", "/v1/responses",
               Reply{.content_type = "application/json",
                     .chunks = std::vector<std::string>{R"({"id":"r1",)", R"("provider":"p"})"},
                     .chunk_delay = 500ms});
    auto start = std::chrono::steady_clock::now();
    auto result = probe_responses(gateway.url("/v1"), "gw-token", "m", std::nullopt, 10);
    auto total = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.response_id, "r1");
    // Suppose the headers take 5 ms and the body ends at 510: 5 + 250 is below 510. Taken at the
    // end of the body, latency would be about 510, and 760 is not below the total.
    EXPECT_LT(std::chrono::milliseconds(result.latency_ms) + 250ms, total);
}
