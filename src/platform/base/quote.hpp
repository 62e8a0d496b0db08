// quote.hpp — a text in double quotes with backslash escapes, for error messages that name a value.
// Printable characters pass as they are; quotes, backslashes, controls, non-printable code points and
// bytes that are not valid UTF-8 become escapes, so the quoted form is one line of valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// `\"` and `\\`; `\a \b \f \n \r \t \v`; `\xNN` for other controls below U+0020, for U+007F and for
// each byte that is not part of valid UTF-8; `\uNNNN` or `\UNNNNNNNN` (lower-case hex) for any other
// code point that unicode::is_printable refuses.
std::string quote(std::string_view text);

}  // namespace quarn
