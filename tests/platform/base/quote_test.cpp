/*
 * Checks that quote wraps text in double quotes and escapes what cannot be printed, leaving
 * readable Unicode as it is.
 */
#include "platform/base/quote.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(Quote, EscapesWhatCannotBePrinted) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"plain ascii and space", "FREQ DAILY", R"("FREQ DAILY")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"named controls", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {"other controls and DEL as \\x", std::string("\0\x01\x1b\x7f", 4), R"("\x00\x01\x1b\x7f")"},
        {"invalid bytes one by one", "a\xff\xE2\x82z", R"("a\xff\xe2\x82z")"},
        {"letters, marks, symbols pass", "日本 ß é😀 €", "\"日本 ß é😀 €\""},
        {"U+FFFD itself is a symbol", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
        {"non-ASCII spaces are escaped", "\u00A0\u3000\u2028", R"("\u00a0\u3000\u2028")"},
        {"C1 control and soft hyphen", "\xC2\x85\u00AD", R"("\u0085\u00ad")"},
        {"format character", "\u200B", R"("\u200b")"},
        {"beyond the BMP, unassigned", "\U000E0001\U0010FFFF", R"("\U000e0001\U0010ffff")"},
        {"surrogate encoding is invalid bytes", "\xED\xA0\x80", R"("\xed\xa0\x80")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quote(c.in), c.out);
    }
}
