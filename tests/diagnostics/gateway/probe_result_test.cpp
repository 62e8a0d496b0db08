/*
 * Checks the probe's text handling without a network: the request body, the reduction of a status
 * and body to a ProbeResult, the JSON form of that result, and the masking and cutting of error
 * texts. The tables compare whole ProbeResult values, so a field an expected value leaves out has
 * to come back at its default. The last two tests hand the code a token it must hide and search
 * the shown text for what is left of it.
 */
#include "diagnostics/gateway/probe_result.hpp"

#include <gtest/gtest.h>

#include <string>

#include "diagnostics/gateway/sse_probe.hpp"
#include "shell/text.hpp"

using namespace quarn;
using namespace quarn::history;

// Compared as text, so the order of the keys counts at each level: content before role, text
// before type. Without an effort the reasoning key is absent, not null.
TEST(ResponsesProbeBody, IsCompactWithSortedKeys) {
    EXPECT_EQ(responses_probe_body("gpt-5.5", std::string("high"), false),
              R"({"input":[{"content":[{"text":"ping","type":"input_text"}],"role":"user"}],"max_output_tokens":32,)"
              R"("model":"gpt-5.5","reasoning":{"effort":"high"},"stream":false})");
    EXPECT_EQ(responses_probe_body("m \"q\"", std::nullopt, true),
              R"({"input":[{"content":[{"text":"ping","type":"input_text"}],"role":"user"}],"max_output_tokens":32,)"
              R"("model":"m \"q\"","stream":true})");
}

// A pass needs status 200, no error text and a body that looks like a Responses object: a text id
// or object "response" is enough, while the number 5 as id with object "list" is not. A 200 that
// fails this shows its body as the error; a 201 keeps its id but gets no error text.
TEST(ParseProbeBody, ReadsProviderIdAndError) {
    struct Case {
        const char* name;
        std::uint16_t status;
        std::string body;
        ProbeResult expected;
    };
    const Case cases[] = {
        {"metadata provider wins over the top level",
         200,
         R"({"id":"resp_1","metadata":{"provider":"azure"},"provider":"openai"})",
         {.ok = true, .latency_ms = 7, .http_status = 200, .provider = "azure", .response_id = "resp_1"}},
        {"top-level provider",
         200,
         R"({"object":"response","provider":"openai"})",
         {.ok = true, .latency_ms = 7, .http_status = 200, .provider = "openai"}},
        {"metadata provider that is no text",
         200,
         R"({"id":"r","metadata":{"provider":3},"provider":"p"})",
         {.ok = true, .latency_ms = 7, .http_status = 200, .provider = "p", .response_id = "r"}},
        {"error message",
         200,
         R"({"error":{"message":"quota exceeded"}})",
         {.latency_ms = 7, .http_status = 200, .upstream_error = "quota exceeded"}},
        {"error as text",
         200,
         R"({"error":"refused"})",
         {.latency_ms = 7, .http_status = 200, .upstream_error = "refused"}},
        {"error object without message",
         200,
         R"({"error":{"code":1},"id":"r"})",
         {.ok = true, .latency_ms = 7, .http_status = 200, .response_id = "r"}},
        {"error null",
         200,
         R"({"error":null,"id":5,"object":"response"})",
         {.ok = true, .latency_ms = 7, .http_status = 200}},
        // A 200 answer proves the gateway answered only with a Responses object: a captive portal or an
        // intercepting proxy answers 200 too.
        {"plain text body", 200, "pong", {.latency_ms = 7, .http_status = 200, .upstream_error = "pong"}},
        {"a portal's page",
         200,
         "<html>" + std::string(400, 'x'),
         {.latency_ms = 7,
          .http_status = 200,
          .upstream_error = "<html>" + std::string(294, 'x') + std::string(shell::truncation_marker)}},
        {"a JSON object of another kind",
         200,
         R"({"id":5,"object":"list"})",
         {.latency_ms = 7, .http_status = 200, .upstream_error = R"({"id":5,"object":"list"})"}},
        {"empty body", 200, "", {.latency_ms = 7, .http_status = 200, .upstream_error = ""}},
        {"201 is no pass", 201, R"({"id":"r"})", {.latency_ms = 7, .http_status = 201, .response_id = "r"}},
        {"204 is no pass", 204, "", {.latency_ms = 7, .http_status = 204}},
        {"a JSON array names nothing",
         200,
         R"(["error"])",
         {.latency_ms = 7, .http_status = 200, .upstream_error = R"(["error"])"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_probe_body(c.status, c.body, 7), c.expected);
    }
}

// An unset optional is written as null instead of being dropped, so a reader finds the same six
// keys for a failure as for a pass.
TEST(ProbeResultJson, WritesAllSixKeysInOrder) {
    EXPECT_EQ(
        json::dump(to_json(ProbeResult{.latency_ms = 12, .http_status = 0})),
        R"({"ok":false,"latency_ms":12,"http_status":0,"provider":null,"upstream_error":null,"response_id":null})");
    EXPECT_EQ(json::dump(to_json(
                  ProbeResult{.ok = true, .latency_ms = 1, .http_status = 200, .provider = "p", .response_id = "r"})),
              R"({"ok":true,"latency_ms":1,"http_status":200,"provider":"p","upstream_error":null,"response_id":"r"})");
}

namespace {

// A held token no pattern of the redaction recognises, placed so that a cut at 300 or 400 characters
// would go through it.
const std::string held_token = "Zq7Wm2Xp9Lk4Vb8Nc3Rt6Hy1Jd5Fg0Sa7Qe2Uo4";

// Gives the first run of 8 characters of the token that the text still holds, or an empty string
// when there is none. The window slides one character at a time, so a piece counts wherever in the
// token it comes from.
std::string leftover_piece(const std::string& shown) {
    for (std::size_t i = 0; i + 8 <= held_token.size(); ++i)
        if (shown.find(held_token.substr(i, 8)) != std::string::npos) return held_token.substr(i, 8);
    return {};
}

}  // namespace

TEST(ProbeErrorTexts, AHeldTokenAcrossTheCutLeavesNoPiece) {
    for (std::size_t offset :
         {290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 390, 391, 392, 393, 394, 395, 396, 397, 398, 399}) {
        SCOPED_TRACE(offset);
        // With offset 290 the token starts ten characters before the 300 cut. If the cut came
        // first, those ten would no longer equal the token and masking would miss them, so the
        // whole text has to be masked before it is cut.
        std::string body = std::string(offset, 'a') + held_token + " and the rest of the page";
        ProbeResult status = error_status_result(502, body, 1, held_token);
        ASSERT_TRUE(status.upstream_error);
        EXPECT_EQ(leftover_piece(*status.upstream_error), "") << *status.upstream_error;

        // The same text inside a stream's error frame; no event name is passed, so the type inside
        // the data has to mark it as an error.
        std::string data = R"({"type":"error","detail":")" + body + R"("})";
        auto frame = parse_probe_sse_frame(std::nullopt, data, 1, held_token);
        ASSERT_TRUE(frame && frame->upstream_error);
        EXPECT_EQ(leftover_piece(*frame->upstream_error), "") << *frame->upstream_error;

        for (std::size_t cut : {probe_error_body_chars, std::size_t{400}})
            EXPECT_EQ(leftover_piece(shown_gateway_text(body, held_token, cut)), "");
    }
}

TEST(ProbeErrorTexts, TheGatewaysOwnMessageIsMaskedAndRedactedToo) {
    // Two rules meet here: the token is replaced because it is handed in, the Bearer value, which
    // is not handed in, because of its form.
    ProbeResult result = error_status_result(
        401, R"({"error":{"message":"bad key )" + held_token + R"(; Bearer abc.def"}})", 1, held_token);
    EXPECT_EQ(result.upstream_error, "bad key <redacted>; Bearer <redacted>");
}
