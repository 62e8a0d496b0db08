#include "platform/base/unicode.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(Unicode, TrimRemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(unicode::trim("  /tmp/x  "), "/tmp/x");
    EXPECT_EQ(unicode::trim("\u3000\u00A0x y\t\n"), "x y");
    EXPECT_EQ(unicode::trim(" \u3000 "), "");
    EXPECT_EQ(unicode::trim("\u200Bx"), "\u200Bx");  // zero-width space is not White_Space
}
