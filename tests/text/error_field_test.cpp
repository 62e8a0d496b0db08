#include "text/error_field.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quarn;
using namespace quarn::history;

TEST(ExtractRetryAttempt, ReadsACountThatEndsLikeASentence) {
    struct Case {
        const char* in;
        std::optional<std::uint32_t> out;
    };
    const Case cases[] = {
        {"Retry 2/5 failed", 2},
        {"attempt 3 of 5", 3},
        {"retry #4)", 4},
        {"retry: 3", 3},
        {"attempt=2", 2},
        {"reconnecting... retry 1/1", 1},
        {"retry 0", std::nullopt},
        {"retry 4294967295", 4294967295u},
        {"retry 4294967296", std::nullopt},
        {"retry 99999999999999999999", std::nullopt},
        {"it failed, retry", std::nullopt},
        {"attempt=7, retry=2", 2},  // "retry" is tried first, wherever it stands
        {"retry 3.5s", std::nullopt},
        {"retry 3. Next", 3},
        {"retry 3.", 3},
        {"retry 3:00", std::nullopt},
        {"retry 3, 4", std::nullopt},
        {"retry 3!", 3},
        {"retry 3!x", std::nullopt},
        {"retry 3?)", 3},
        {"retry 3 times", 3},
        {"retry 3\u3000later", 3},  // ideographic space is white space
        {"retry 3rd", std::nullopt},
        {"retry 3x", std::nullopt},
        {"retry 3-4", std::nullopt},
        {"retry 3abc then retry 5 ", 5},
        {"attempt 2/5", 2},
        {"attempt 5/2", std::nullopt},
        {"attempt 2/", std::nullopt},
        {"attempt 2 / 5 done", 2},
        {"max_retry: 3", std::nullopt},
        {"noretry 3", std::nullopt},
        {"éretry 3", std::nullopt},     // a letter outside ASCII joins the word
        {"重试retry 3", std::nullopt},  // so does a CJK ideograph
        {"\xFFretry 3", 3},             // an invalid byte is no letter
        {"(retry 3)", 3},
        {"retries 3", std::nullopt},
        {"retry_count=3", std::nullopt},
        {"attempt3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(extract_retry_attempt(c.in), c.out);
    }
}

TEST(PositiveCountPrefix, TakesTheLeadingDigitsAboveZero) {
    auto count = positive_count_prefix("42/5");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->first, 42u);
    EXPECT_EQ(count->second, "/5");
    EXPECT_FALSE(positive_count_prefix("0"));
    auto padded = positive_count_prefix("007x");
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->first, 7u);
    EXPECT_EQ(padded->second, "x");
    EXPECT_FALSE(positive_count_prefix("x1"));
    EXPECT_FALSE(positive_count_prefix(""));
}

TEST(ErrorFieldDiagnostic, SummarisesTextsAndObjects) {
    struct Case {
        const char* name;
        json::Map in;
        std::optional<std::string> text;
        std::optional<std::uint32_t> attempt;
    };
    std::string id129(129, 'r');
    const Case cases[] = {
        {"null", nullptr, std::nullopt, std::nullopt},
        {"empty text", "", std::nullopt, std::nullopt},
        {"blank text", " \t\u3000", std::nullopt, std::nullopt},
        {"number", 42, "structured_error", std::nullopt},
        {"boolean", true, "structured_error", std::nullopt},
        {"array", json::Map::array({"boom"}), "structured_error", std::nullopt},
        {"object without known members", {{"detail", "x"}}, "structured_error", std::nullopt},
        {"text with a retry count", "stream cut, retry 2/5", "stream cut, retry 2/5", 2},
        {"scalar members only, sorted",
         {{"type", "overloaded"}, {"status", 503}, {"detail", "long description"}},
         R"({"status":503,"type":"overloaded"})",
         std::nullopt},
        {"object members are no scalars", {{"code", {{"a", 1}}}, {"type", "t"}}, R"({"type":"t"})", std::nullopt},
        {"message wins", {{"message", "boom"}, {"error", "other"}}, "boom", std::nullopt},
        {"null message, text error", {{"message", nullptr}, {"error", "upstream gone"}}, "upstream gone", std::nullopt},
        {"blank message, text error", {{"message", "  "}, {"error", "second"}}, "second", std::nullopt},
        {"request id appended",
         {{"message", "quota exceeded"}, {"request_id", "req_1"}},
         "quota exceeded (request_id: req_1)",
         std::nullopt},
        {"response id appended",
         {{"message", "bad"}, {"response_id", "resp_9"}},
         "bad (response_id: resp_9)",
         std::nullopt},
        {"id already in the text",
         {{"message", "failed: req_1"}, {"request_id", "req_1"}},
         "failed: req_1",
         std::nullopt},
        {"nested error names its id once",
         {{"error", {{"message", "denied"}, {"request_id", "r-9"}}}},
         "denied (request_id: r-9)",
         std::nullopt},
        {"id of 129 characters", {{"message", "m"}, {"request_id", id129}}, "m", std::nullopt},
        {"id with a space", {{"message", "m"}, {"request_id", "a b"}}, "m", std::nullopt},
        {"codex task error",
         {{"message", "unexpected status 401 Unauthorized: nope, url: http://u:p@127.0.0.1:9/v1/responses?k=1"},
          {"codex_error_info", {{"http_connection_failed", {{"http_status_code", 401}}}}}},
         "unexpected status 401 Unauthorized: nope, url: http://127.0.0.1:9/v1/responses",
         std::nullopt},
        {"bearer token redacted", "Authorization: Bearer abc.def", "Authorization: Bearer <redacted>", std::nullopt},
        {"line breaks joined", "line one\nline two", "line one line two", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = error_field_diagnostic(c.in);
        ASSERT_EQ(found.has_value(), c.text.has_value());
        if (!found) continue;
        EXPECT_EQ(found->text, *c.text);
        EXPECT_EQ(found->attempt, c.attempt);
    }
}
