#include "platform/base/utf8.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(Utf8, RepairReplacesEachMaximalInvalidSubpart) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"valid ascii and cjk", "ab 截断", "ab 截断"},
        {"lone continuation", "a\x80z", "a" + R + "z"},
        {"truncated 3-byte sequence is one subpart", "\xE2\x82z", R + "z"},
        {"truncated at end", "x\xF0\x9F\x98", "x" + R},
        {"overlong encoding: two bytes, two replacements", "\xC0\xAF", R + R},
        {"surrogate half: three replacements", "\xED\xA0\x80", R + R + R},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"4-byte emoji kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8::repair(c.in), c.out);
        EXPECT_EQ(utf8::is_valid(c.in), c.in == c.out);
    }
}

TEST(Utf8, CountsAndCutsScalarValues) {
    std::string text = "a截断😀";
    EXPECT_EQ(utf8::count_chars(text), 4u);
    EXPECT_EQ(utf8::prefix_bytes(text, 2), 4u);
    EXPECT_EQ(utf8::prefix_bytes(text, 9), text.size());
    std::string out;
    utf8::append(out, U'😀');
    utf8::append(out, U'é');
    EXPECT_EQ(out, "😀é");
}

TEST(Utf8, DecodeOneTakesIllFormedBytesOneByOne) {
    const std::string text = "\xE2\x82" "A\xF0\x9F\x98\x80\xC0";
    std::size_t pos = 0;
    EXPECT_EQ(utf8::decode_one(text, pos), std::nullopt);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(utf8::decode_one(text, pos), std::nullopt);
    EXPECT_EQ(utf8::decode_one(text, pos), U'A');
    EXPECT_EQ(utf8::decode_one(text, pos), U'\U0001F600');
    EXPECT_EQ(pos, 7u);
    EXPECT_EQ(utf8::decode_one(text, pos), std::nullopt);
    EXPECT_EQ(pos, text.size());
}
