/*
 * Checks that log output keeps each call on one line: control characters in a value come out as
 * visible escapes, while other text is unchanged. Each check captures standard error around the
 * call and compares it whole, prefix and final newline included.
 */
#include "platform/log.hpp"

#include <gmock/gmock.h>

using namespace quarn;
using namespace std::literals;

namespace {

std::string written(void (*write)(std::string_view, std::string_view), std::string_view area,
                    std::string_view message) {
    ::testing::internal::CaptureStderr();
    write(area, message);
    return ::testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(LogLine, ValuesCannotStartALineOfTheirOwn) {
    struct Case {
        std::string_view message, line;
    };
    const Case cases[] = {
        {"version 1.2\n[quarn] forged: ok", "[quarn] area: version 1.2\\n[quarn] forged: ok\n"},
        {"a\r\n[quarn] b", "[quarn] area: a\\r\\n[quarn] b\n"},
        {"tab\there", "[quarn] area: tab\\there\n"},
        {"nul\0bell\a esc\x1b[2J del\x7f"sv, "[quarn] area: nul\\x00bell\\x07 esc\\x1b[2J del\\x7f\n"},
        {"next\xC2\x85line sep\xE2\x80\xA8para\xE2\x80\xA9", "[quarn] area: next\\u0085line sep\\u2028para\\u2029\n"},
        // Text that is no control passes untouched: quotes, backslashes, other scripts, stray bytes.
        {"\"C:\\dir\" 配置 \xC2\xA0nbsp \xE2\x80\xA7 \xFF\xC2",
         "[quarn] area: \"C:\\dir\" 配置 \xC2\xA0nbsp \xE2\x80\xA7 \xFF\xC2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(written(log::line, "area", c.message), c.line);
    }
    EXPECT_EQ(written(log::line, "a\nb", "m"), "[quarn] a\\nb: m\n") << "the area is a value too";

    ::testing::internal::CaptureStderr();
    log::tagged("Vettrin 0.9.1\n[quarn] Vettrin settings updated");
    log::write_line("Failed to setup app: x\ny");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[quarn] Vettrin 0.9.1\\n[quarn] Vettrin settings updated\nFailed to setup app: x\\ny\n");
}
