// The line reader of session files against the app's JSON reader: the same lines accepted, the same
// values read out of them.
#include "history/sessions/json_line.hpp"

#include <gmock/gmock.h>

#include "platform/base/json.hpp"

using namespace quarn;
using quarn::history::json_line::Tape;

namespace {

// The app's own parser is the measure for the tests below: they compare verdicts with it and do
// not spell out which lines are valid.
bool reader_accepts(std::string_view line) {
    return json::parse(line).has_value();
}

}  // namespace

TEST(JsonLine, AcceptsExactlyWhatTheReaderAccepts) {
    // Groups of edge cases: blank text, brackets and commas, number forms and their overflow, byte
    // order marks, escapes and surrogate pairs, raw control characters, nesting, and comments. The
    // text with a zero byte is built with its length, 5, because a plain literal would end at that
    // byte.
    const std::string lines[] = {
        "", " ", "{}", "[]", "{} ", " \t\r\n{}\r", "{}{}", "{},", "{", "}", "[1,]", "{\"a\":1,}", "{,}", "[,1]",
        "{\"a\"}", "{\"a\":}", "{\"a\" : 1 , \"b\" :[ ] }", "{1:2}", "{'a':1}", "[1 2]", "\"text\"", "12", "-",
        "-0", "01", "1.", ".5", "1.5e", "1e+", "1E-7", "1e400", "-1e400", "1e-400", "1.7976931348623157e308",
        "1.7976931348623159e308", "18446744073709551616", std::string(320, '9'), std::string(305, '1'),
        "true", "tru", "truex", "nul", "null", "[false,null,true]", "NaN", "Infinity",
        "\xEF\xBB\xBF{}", "\xEF\xBB\xBF", " \xEF\xBB\xBF{}", "{}\xEF\xBB\xBF", "\"caf\xC3\xA9\"", "{\"\xE4\xBC\x9A\":1}",
        "\"a\\\"b\"", "\"\\/\\b\\f\\n\\r\\t\\\\\"", "\"\\x\"", "\"\\", "\"abc", "\"\\u00e9\"", "\"\\u00E9\"",
        "\"\\u00g9\"", "\"\\u12\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ud83dx\"", "\"\\ude00\"",
        "\"\\ud83d\\u0041\"", "\"\\u0000\"", std::string("\"a\0b\"", 5), "\"tab\there\"", "\"\x7F\"",
        "{\"a\":{\"b\":[{\"c\":[[],{}]}]}}", "[[[[[[[[[[]]]]]]]]]]", "[[[[[[[[[[]]]]]]]]]", "/* c */{}", "{}//",
        "{\"a\":1}\n", "{\"a\":\"" + std::string(100, 'x') + "\\n" + std::string(40, 'y') + "\"}",
    };
    // One Tape reads every line in turn, so anything left over from a rejected line would show up
    // in the verdict on the next.
    Tape tape;
    for (const auto& line : lines) EXPECT_EQ(tape.read(line), reader_accepts(line)) << line;
}

// Every way of breaking a line of a session file by one byte, and every cut of it.
TEST(JsonLine, EveryOneByteChangeOfARealLineIsJudgedAsTheReaderJudgesIt) {
    const std::string line =
        R"({"timestamp":"2025-03-01T10:00:01.5Z","type":"response_item","payload":{"type":"message","role":"user",)"
        R"("content":[{"type":"input_text","text":"say \"hi\"\n\u4f1a\ud83d\ude00 ok"}],"n":[-1.5e3,0,true,null],)"
        R"("e":{}}})";
    Tape tape;
    // The bound includes the full size, so the cuts run from the empty text to the whole line.
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
        std::string part = line.substr(0, cut);
        ASSERT_EQ(tape.read(part), reader_accepts(part)) << part;
    }
    for (std::size_t at = 0; at < line.size(); ++at)
        for (char put : std::string_view("\"\\,:{}[] x0-e.u\x01")) {
            // Each change starts from the intact line, so exactly one position is touched at a
            // time. Where the new byte equals the old one, the line stays valid.
            std::string changed = line;
            changed[at] = put;
            ASSERT_EQ(tape.read(changed), reader_accepts(changed)) << changed;
        }
}

TEST(JsonLine, ValuesReadAsTheReaderReadsThem) {
    Tape tape;
    // The escaped key spells payload, so it is the same key as the later plain one, and its id
    // must not be the one found.
    ASSERT_TRUE(tape.read(R"({"type":"a","p\u0061yload":{"id":"x\u00e9\ud83d\ude00\n","n":5},"type":"b",)"
                          R"("list":[{"text":"1"},7,{"text":"2","text":"3"}],"payload":{"id":"last"}})"));
    auto root = tape.root();
    // Repeated keys: the last one counts, also when an escape spells it.
    EXPECT_TRUE(root.member("type").text_is("b"));
    EXPECT_EQ(root.member("payload").member("id").text(), "last");
    // A member that is missing, or asked of a value that is no object, gives a value that does not
    // exist and no failure, so lookups can be chained without a check at each step.
    EXPECT_FALSE(root.member("missing").exists());
    EXPECT_FALSE(root.member("type").member("x").exists());
    std::string joined;
    // The number 7 has no text and adds nothing, and the repeated key in the third item gives its
    // last value: "1" and "3" make "13".
    root.member("list").for_each_item([&](const auto& item) { item.member("text").append_text(joined); });
    EXPECT_EQ(joined, "13");

    ASSERT_TRUE(tape.read(R"({"s":"x\u00e9\ud83d\ude00\n\"\\\/\t","k\"ey":1})"));
    // The expected text comes from the app's reader parsing the same line, so both have to decode
    // the escapes alike. The quote inside the second key tests that names are decoded too.
    auto expected = json::parse(tape.text());
    ASSERT_TRUE(expected);
    EXPECT_EQ(tape.root().member("s").text(), (*expected)["s"].get<std::string>());
    EXPECT_TRUE(tape.root().member("k\"ey").exists());
}

// Whatever is no such integer counts as 0, so a caller cannot tell it from a real zero. The
// largest value that fits is 18446744073709551615, and one more gives 0 again, neither wrapped nor
// clamped. Fractions and exponents are refused even where the value is whole, as with 1.0 and 1e2.
TEST(JsonLine, CountsAreNonNegativeIntegersOfSixtyFourBits) {
    struct Case {
        const char* number;
        std::uint64_t count;
    } cases[] = {
        {"0", 0},           {"42", 42}, {"-0", 0}, {"-5", 0}, {"1.0", 0}, {"1e2", 0},
        {"18446744073709551615", 18446744073709551615u}, {"18446744073709551616", 0},
    };
    Tape tape;
    for (const auto& c : cases) {
        std::string line = std::string("{\"n\":") + c.number + "}";
        ASSERT_TRUE(tape.read(line)) << c.number;
        EXPECT_EQ(tape.root().member("n").count(), c.count) << c.number;
    }
    // Digits in quotes are a string and are not converted.
    ASSERT_TRUE(tape.read(R"({"n":"5"})"));
    EXPECT_EQ(tape.root().member("n").count(), 0u);
}
