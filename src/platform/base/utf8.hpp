// utf8.hpp — UTF-8 checks and repairs on byte strings.
// Texts from files, processes and the network arrive as bytes; these helpers decide whether they are
// valid UTF-8 and replace each maximal invalid subsequence with U+FFFD, as WHATWG and ICU do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::utf8 {

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

bool is_valid(std::string_view bytes);

// Valid input comes back unchanged; every maximal invalid subpart becomes one U+FFFD.
std::string repair(std::string_view bytes);

// Number of Unicode scalar values; the input must be valid UTF-8.
std::size_t count_chars(std::string_view text);

// Byte offset of the first `n` scalar values (the whole length when the text is shorter).
std::size_t prefix_bytes(std::string_view text, std::size_t n);

// Decodes the scalar value at `pos` and advances `pos`; returns U+FFFD and advances by the invalid
// subpart when the bytes there are not valid UTF-8.
char32_t decode_at(std::string_view bytes, std::size_t& pos);

// Decodes one well-formed sequence (shortest form, no surrogate, at most U+10FFFF) at `pos` and
// advances past it. Where none starts, returns none and advances by one byte: each such byte then
// counts on its own, which is what per-byte escaping and U+FFFD-per-byte renderers need.
std::optional<char32_t> decode_one(std::string_view bytes, std::size_t& pos);

void append(std::string& out, char32_t code_point);

}  // namespace quarn::utf8
