#include "text/error_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quarn;
using namespace quarn::history;

TEST(ExtractHttpStatus, ReadsMarkersThenABareStatusLine) {
    struct Case {
        const char* in;
        std::optional<std::uint16_t> out;
    };
    const Case cases[] = {
        {"upstream returned http status: 502 Bad Gateway", 502},
        {"status_code=429", 429},
        {"Status Code 200", 200},
        {"HTTP STATUS\n\t-- 503", 503},  // anything but digits is skipped, line breaks too
        {"http status unknown (see request 12345)", std::nullopt},
        {"HTTP/1.1 502 Bad Gateway", std::nullopt},
        {"http status 99, later http status 404", 404},   // next occurrence of the same marker
        {"http status 70000 then http status 503", 503},  // a run that does not fit 16 bits
        {"status code 503 after http status 502", 502},   // "http status" is tried first
        {"http status 600 and status_code=418", 418},     // then the next marker
        {"error: 503", 503},
        {"  HTTP error: 504 upstream", 504},
        {"Error 500 internal", 500},
        {"status:\u00a0404", 404},
        {"418 teapot", 418},
        {"5031 overloaded", std::nullopt},
        {"700", std::nullopt},
        {"099 x", std::nullopt},
        {"error:", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(extract_http_status(c.in), c.out);
    }
}

TEST(ProtocolIdentifier, FindsRequestThenResponseIdThenLooksIntoError) {
    struct Case {
        const char* name;
        json::Map in;
        std::optional<std::pair<std::string, std::string>> out;
    };
    std::string id128(128, 'a');
    const Case cases[] = {
        {"numeric request id", {{"request_id", 42}}, std::pair{"request_id", "42"}},
        {"request id with a space, response id used",
         {{"request_id", "a b"}, {"response_id", "resp_1"}},
         std::pair{"response_id", "resp_1"}},
        {"nested error object", {{"error", {{"request_id", "r-9"}}}}, std::pair{"request_id", "r-9"}},
        {"bad own ids, nested one used",
         {{"request_id", "bad id"}, {"error", {{"request_id", "req.1:x_y-z"}}}},
         std::pair{"request_id", "req.1:x_y-z"}},
        {"128 bytes", {{"request_id", id128}}, std::pair{"request_id", id128}},
        {"129 bytes", {{"request_id", id128 + "a"}}, std::nullopt},
        {"empty", {{"request_id", ""}}, std::nullopt},
        {"negative number", {{"request_id", -1}}, std::nullopt},
        {"fraction", {{"request_id", 1.5}}, std::nullopt},
        {"error member that is a text", {{"error", "req_1"}}, std::nullopt},
        {"not an object", "req_1", std::nullopt},
        {"array", json::Map::array({json::Map{{"request_id", "r"}}}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = protocol_identifier(c.in);
        ASSERT_EQ(found.has_value(), c.out.has_value());
        if (!found) continue;
        EXPECT_EQ(found->kind, c.out->first);
        EXPECT_EQ(found->identifier, c.out->second);
    }
}
