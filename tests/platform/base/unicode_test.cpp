#include "platform/base/unicode.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(Unicode, TrimRemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(unicode::trim("  /tmp/x  "), "/tmp/x");
    EXPECT_EQ(unicode::trim("\u3000\u00A0x y\t\n"), "x y");
    EXPECT_EQ(unicode::trim(" \u3000 "), "");
    EXPECT_EQ(unicode::trim("\u200Bx"), "\u200Bx");  // zero-width space is not White_Space
    EXPECT_EQ(unicode::trim("\v\f\r\xC2\x85x\u2029"), "x");
}

TEST(Unicode, AsciiWhiteSpaceShortcutAgreesWithIcu) {
    for (int c = 0; c < 0x80; ++c) {
        SCOPED_TRACE(c);
        auto byte = static_cast<unsigned char>(c);
        bool icu = unicode::is_white_space(static_cast<char32_t>(c));
        EXPECT_EQ(unicode::is_ascii_white_space(byte), icu);
        std::string padded = std::string(1, static_cast<char>(c)) + "x" + static_cast<char>(c);
        EXPECT_EQ(unicode::trim(padded), icu ? "x" : padded);
    }
    // ASCII and wider white space mixed on both ends.
    EXPECT_EQ(unicode::trim("\t\u3000 \u00A0x\u00A0 \u2028\n"), "x");
}

TEST(Unicode, TrimStopsAtInvalidBytes) {
    EXPECT_EQ(unicode::trim(" \xff "), "\xff");
    // A stray continuation byte after U+3000 is not part of it: the trim keeps both.
    EXPECT_EQ(unicode::trim("x\u3000\x80"), "x\u3000\x80");
    EXPECT_EQ(unicode::trim("\x80\u3000"), "\x80");
}

TEST(Unicode, UpperCaseIsTheSimpleMapping) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"ascii", "daily;Mo", "DAILY;MO"},
        {"sharp s has no simple upper case", "ß", "ß"},
        {"dz digraph", "\u01C6", "\u01C4"},
        {"titlecase dz", "\u01C5", "\u01C4"},
        {"greek and cyrillic", "αβγ жз", "ΑΒΓ ЖЗ"},
        {"dotless i stays ascii I", "i\u0131", "II"},
        {"invalid byte becomes U+FFFD", "a\xff", "A\xEF\xBF\xBD"},
        {"cjk unchanged", "每天", "每天"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unicode::to_upper(c.in), c.out);
    }
}

TEST(Unicode, LowerCaseUsesFullMappings) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"ascii", "Invalid Token", "invalid token"},
        {"dotted capital I grows a combining dot", "\u0130nvalid", "i\u0307nvalid"},
        {"final sigma", "\u039F\u03A3", "\u03BF\u03C2"},
        {"invalid byte becomes U+FFFD", "A\xff", "a\xEF\xBF\xBD"},
        {"empty", "", ""},
        {"cjk unchanged", "无效 TOKEN", "无效 token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unicode::to_lower(c.in), c.out);
    }
}

TEST(Unicode, PrintableIsLetterMarkNumberPunctuationSymbolOrSpace) {
    EXPECT_TRUE(unicode::is_printable(' '));
    EXPECT_TRUE(unicode::is_printable('~'));
    EXPECT_TRUE(unicode::is_printable(0x0301));  // combining acute
    EXPECT_TRUE(unicode::is_printable(0x1F600));
    EXPECT_FALSE(unicode::is_printable('\t'));
    EXPECT_FALSE(unicode::is_printable(0x7F));
    EXPECT_FALSE(unicode::is_printable(0x00A0));
    EXPECT_FALSE(unicode::is_printable(0xE000));  // private use
    EXPECT_FALSE(unicode::is_printable(0x0378));  // unassigned
}
