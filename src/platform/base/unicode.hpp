// unicode.hpp — Unicode character data from ICU, never from the process locale.
#pragma once

#include <string>
#include <string_view>

namespace quarn::unicode {

// Unicode White_Space (U+0020, U+00A0, U+3000, line and paragraph separators, …).
bool is_white_space(char32_t code_point);

// Removes White_Space characters at both ends; the input must be valid UTF-8.
std::string_view trim(std::string_view text);

}  // namespace quarn::unicode
