// decimal.hpp — unsigned decimal numbers read from text.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn {

// Digits only, as an unsigned 64-bit number; none for an empty text, a sign, blanks, any other byte or
// a value past 2^64 - 1.
inline std::optional<std::uint64_t> decimal_u64(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// decimal_u64 after at most one leading "+".
inline std::optional<std::uint64_t> plus_decimal_u64(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    return decimal_u64(text);
}

}  // namespace quarn
