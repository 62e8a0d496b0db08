#include "diagnostics/gateway/sse_probe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn::history;

namespace {

const std::string truncation = "…(截断)";

ProbeResult read_stream(const std::vector<std::string>& chunks) {
    SseProbeReader reader;
    for (const auto& chunk : chunks)
        if (auto decided = reader.feed(chunk, 9)) return *decided;
    return reader.finish(9);
}

}  // namespace

TEST(ParseProbeSseFrame, JudgesOneFrame) {
    struct Case {
        const char* name;
        std::optional<std::string> event;
        std::string data;
        std::optional<ProbeResult> expected;
    };
    const std::string incomplete = R"({"type":"response.done","response":{"status":"incomplete","id":"r2"}})";
    const std::string long_error = R"({"type":"error","detail":")" + std::string(400, 'x') + R"("})";
    const Case cases[] = {
        {"completed with metadata provider", std::nullopt,
         R"({"type":"response.completed","response":{"id":"r1","status":"completed","metadata":{"provider":"az"}}})",
         ProbeResult{.ok = true, .latency_ms = 3, .http_status = 200, .provider = "az", .response_id = "r1"}},
        {"event name when the data has no type", "response.output_text.delta", R"({"delta":"p","id":"x"})",
         ProbeResult{.ok = true, .latency_ms = 3, .http_status = 200, .response_id = "x"}},
        {"object response without type or event", std::nullopt, R"({"object":"response","provider":"p"})",
         ProbeResult{.ok = true, .latency_ms = 3, .http_status = 200, .provider = "p"}},
        {"incomplete status fails with the trimmed data", std::nullopt, "  " + incomplete + "\n",
         ProbeResult{.latency_ms = 3, .http_status = 200, .upstream_error = incomplete, .response_id = "r2"}},
        {"error frame with its message", std::nullopt, R"({"type":"error","error":{"message":"model refused"}})",
         ProbeResult{.latency_ms = 3, .http_status = 200, .upstream_error = "model refused"}},
        {"failed response with a nested message", "response.failed",
         R"({"response":{"id":"r3","error":{"message":"quota"}}})",
         ProbeResult{.latency_ms = 3, .http_status = 200, .upstream_error = "quota", .response_id = "r3"}},
        {"failed response with a text error", std::nullopt,
         R"({"type":"response.failed","response":{"error":"busy"},"message":"later"})",
         ProbeResult{.latency_ms = 3, .http_status = 200, .upstream_error = "busy"}},
        {"long failure data cut at 300", std::nullopt, long_error,
         ProbeResult{.latency_ms = 3, .http_status = 200, .upstream_error = long_error.substr(0, 300) + truncation}},
        {"announcement decides nothing", std::nullopt,
         R"({"type":"response.created","response":{"id":"r","status":"in_progress"}})", std::nullopt},
        {"queued and in_progress neither", "response.in_progress", R"({"response":{"status":"in_progress"}})",
         std::nullopt},
        {"an announcement that already failed", std::nullopt,
         R"({"type":"response.created","response":{"status":"failed","error":{"message":"no"}}})",
         ProbeResult{.latency_ms = 3, .http_status = 200, .upstream_error = "no"}},
        {"done marker", std::nullopt, " [DONE] ", std::nullopt},
        {"empty data", "response.completed", "", std::nullopt},
        {"no JSON", "response.completed", "ping", std::nullopt},
        {"another kind", "message", R"({"type":"ping"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_probe_sse_frame(c.event, c.data, 3), c.expected);
    }
}

TEST(SseProbeReader, DecidesAfterTheAnnouncements) {
    const std::string created =
        "event: response.created\ndata: {\"type\":\"response.created\",\"response\":{\"id\":\"resp_9\","
        "\"status\":\"in_progress\",\"metadata\":{\"provider\":\"azure\"}}}\n\n";
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        ProbeResult expected;
    };
    const Case cases[] = {
        {"created then failed is a failure",
         {created,
          "event: response.failed\ndata: {\"type\":\"response.failed\",\"response\":{\"id\":\"resp_9\","
          "\"status\":\"failed\",\"error\":{\"message\":\"insufficient quota\"}}}\n\n"},
         {.latency_ms = 9, .http_status = 200, .upstream_error = "insufficient quota", .response_id = "resp_9"}},
        {"created then an output item passes with the announced id and provider",
         {created,
          "event: response.output_item.added\ndata: {\"type\":\"response.output_item.added\","
          "\"item\":{\"id\":\"msg_1\"}}\n\n"},
         {.ok = true, .latency_ms = 9, .http_status = 200, .provider = "azure", .response_id = "resp_9"}},
        {"only the announcement, then the end",
         {created},
         {.latency_ms = 9, .http_status = 200, .upstream_error = std::string(no_valid_sse_event)}},
        {"data split over two lines and chunks",
         {"data: {\"type\":\"response.completed\",\r\n", "data: \"response\":{\"id\":\"r5\"}}\r\n", "\r\n"},
         {.ok = true, .latency_ms = 9, .http_status = 200, .response_id = "r5"}},
        {"only [DONE]",
         {"data: [DONE]\n\n"},
         {.latency_ms = 9, .http_status = 200, .upstream_error = std::string(no_valid_sse_event)}},
        {"a last frame without its blank line still counts",
         {": keep-alive\nid: 4\nretry: 100\ndata: {\"type\":\"response.completed\"}"},
         {.ok = true, .latency_ms = 9, .http_status = 200}},
        {"a later event line replaces the earlier",
         {"event: response.completed\nevent: error\ndata: {\"message\":\"bad\"}\n\n"},
         {.latency_ms = 9, .http_status = 200, .upstream_error = "bad"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_stream(c.chunks), c.expected);
    }
}

TEST(SseProbeReader, StopsReadingAtTheByteCap) {
    std::string comments;
    while (comments.size() <= sse_probe_max_bytes) comments += ": " + std::string(1000, 'c') + "\n";
    // A decision that would come after the cap is never read.
    auto capped = read_stream({comments, "data: {\"type\":\"response.completed\"}\n\n"});
    EXPECT_EQ(capped,
              (ProbeResult{.latency_ms = 9, .http_status = 200, .upstream_error = std::string(no_valid_sse_event)}));
    // One frame that ends right before the cap is still read.
    std::string frame = "data: {\"type\":\"response.completed\"}\n";
    std::string filler = ": " + std::string(sse_probe_max_bytes - 3 - frame.size() - 1, 'c') + "\n";
    ASSERT_EQ(filler.size() + frame.size() + 1, sse_probe_max_bytes);
    EXPECT_TRUE(read_stream({filler + frame + "\n", "data: {\"type\":\"error\"}\n\n"}).ok);
}

TEST(SseProbeReader, AnInvalidUtf8LineIsAReadFailure) {
    auto result = read_stream({"data: {\"type\":\"response.completed\",\"x\":\"\xff\"}\n\n"});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.http_status, 200);
    ASSERT_TRUE(result.upstream_error);
    EXPECT_TRUE(result.upstream_error->starts_with("网络错误: ")) << *result.upstream_error;
    // A comment line counts too: the bytes are read before their meaning is known.
    EXPECT_FALSE(read_stream({": \xc3\x28\n", "data: {\"type\":\"response.completed\"}\n\n"}).ok);
}
