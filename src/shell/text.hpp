// text.hpp — cutting texts to a number of characters for display and records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn::shell {

inline constexpr std::string_view truncation_marker = "…(截断)";

// The first `max_chars` Unicode scalar values followed by the marker when the text is longer;
// otherwise an unchanged copy. Never cuts inside a character.
std::string truncate_chars(std::string_view text, std::size_t max_chars);

}  // namespace quarn::shell
