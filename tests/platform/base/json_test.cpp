/*
 * Checks the JSON layer's two object types and its readers. Map writes its keys sorted, while
 * Record keeps insertion order. The strict readers return either a value or an error text, and
 * refuse deep nesting, repeated keys and invalid UTF-8. The plain parse is more lenient about
 * repeated keys.
 */
#include "platform/base/json.hpp"

#include <gmock/gmock.h>

using namespace quarn;
using ::testing::HasSubstr;

TEST(Json, GenericMapDumpsKeysSortedRecordKeepsOrder) {
    json::Map envelope;
    envelope["req_id"] = "r1";
    envelope["ok"] = true;
    envelope["error"] = nullptr;
    envelope["data"] = json::Map{{"zeta", 1}, {"alpha", 2}};
    EXPECT_EQ(json::dump(envelope), R"({"data":{"alpha":2,"zeta":1},"error":null,"ok":true,"req_id":"r1"})");

    json::Record record;
    record["installed"] = true;
    record["version"] = "1.2";
    record["running"] = false;
    EXPECT_EQ(json::dump(record), R"({"installed":true,"version":"1.2","running":false})");
}

TEST(Json, InvalidUtf8IsReplacedNeverThrown) {
    json::Map value = {{"text", std::string("ok \xFF\xC3")}};
    // The stray FF and the cut-off C3 each become one U+FFFD, so two bad bytes give two
    // replacement characters.
    EXPECT_EQ(json::dump(value), "{\"text\":\"ok \xEF\xBF\xBD\xEF\xBF\xBD\"}");
    EXPECT_NO_THROW((void)json::dump_pretty(json::Record{{"x", std::string("\xE2\x82")}}));
}

TEST(Json, StrictReaderRefusesNestingPastItsDepth) {
    // Wraps a 1 in the given number of levels: nested(2, "[", "]") gives [[1]].
    auto nested = [](int levels, const char* open, const char* close) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += open;
        text += "1";
        for (int i = 0; i < levels; ++i) text += close;
        return text;
    };
    struct Case {
        std::string name, text;
        bool ok;
    };
    // The limit itself is accepted and one level more is refused, for objects as well as arrays.
    // The 60,000-level text must come back as an ordinary error, without exhausting the stack.
    const Case cases[] = {
        {"arrays at the limit", nested(json::max_strict_depth, "[", "]"), true},
        {"arrays one past it", nested(json::max_strict_depth + 1, "[", "]"), false},
        {"objects one past it", nested(json::max_strict_depth + 1, R"({"a":)", "}"), false},
        {"60,000 levels", nested(60'000, "[", "]"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = json::parse_strict(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_THAT(parsed.error(), HasSubstr("nested deeper than 512"));
        }
        EXPECT_EQ(json::parse_strict_ordered(c.text).has_value(), c.ok);
    }
}

TEST(Json, StrictReaderRefusesDuplicateKeysAtAnyDepth) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
    };
    // Keys must be unique within one object only, so the same name in a nested or sibling object
    // is fine.
    const Case cases[] = {
        {"distinct keys", R"({"a":1,"b":{"a":2}})", true},
        {"same key in sibling objects", R"([{"a":1},{"a":2}])", true},
        {"top-level duplicate", R"({"a":1,"a":2})", false},
        {"nested duplicate", R"({"x":{"k":1,"k":1}})", false},
        {"duplicate inside array element", R"([1,{"k":true,"j":0,"k":false}])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json::parse_strict(c.text).has_value(), c.ok);
        EXPECT_EQ(json::parse_strict_ordered(c.text).has_value(), c.ok);
    }
    EXPECT_THAT(json::parse_strict(R"({"a":1,"a":2})").error(), HasSubstr("duplicate key \"a\""));
    // The lenient reader accepts the same text and the last value wins.
    EXPECT_EQ((*json::parse(R"({"a":1,"a":2})"))["a"], 2);
}

TEST(Json, ReaderErrorsNameThePosition) {
    // The line break puts the broken word on the second line, so the error has to count lines to
    // name it.
    auto bad = json::parse_strict("{\"a\":\n  tru}");
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error(), HasSubstr("line 2"));
    // The library's own exception prefix must not show in the message.
    EXPECT_THAT(bad.error(), ::testing::Not(HasSubstr("[json.exception")));
    // Writing replaces invalid UTF-8, but strict reading refuses it.
    EXPECT_FALSE(json::parse_strict("\"\xFF\""));
}

TEST(Json, OrderedReaderKeepsMemberOrder) {
    auto value = json::parse_strict_ordered(R"({"b":1,"a":2})");
    ASSERT_TRUE(value);
    EXPECT_EQ(json::dump(*value), R"({"b":1,"a":2})");
}
