// unicode.hpp — Unicode character data from ICU, never from the process locale.
#pragma once

#include <string>
#include <string_view>

namespace quarn::unicode {

// Unicode White_Space (U+0020, U+00A0, U+3000, line and paragraph separators, …).
bool is_white_space(char32_t code_point);

// The White_Space characters below U+0080 (tab, line feed, vertical tab, form feed, carriage return,
// space), without asking ICU: most text a line trim meets is ASCII.
constexpr bool is_ascii_white_space(unsigned char byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// Unicode Alphabetic, or a number (general categories Nd, Nl, No).
bool is_alphanumeric(char32_t code_point);

// Removes White_Space characters at both ends. A byte that is not part of valid UTF-8 is no white
// space and stops the trim on its side.
std::string_view trim(std::string_view text);

// Simple upper-case mapping, one code point at a time ("ß" stays "ß", "ǆ" becomes "Ǆ"); every byte
// that is not part of valid UTF-8 becomes U+FFFD.
std::string to_upper(std::string_view text);

// Full lower-case mapping of the root locale ("İ" becomes "i̇"); every byte that is not part of
// valid UTF-8 becomes U+FFFD first.
std::string to_lower(std::string_view text);

// Letters, marks, numbers, punctuation and symbols (general categories L, M, N, P, S) and the ASCII
// space; other spaces, controls, format characters and unassigned code points are not printable.
bool is_printable(char32_t code_point);

}  // namespace quarn::unicode
