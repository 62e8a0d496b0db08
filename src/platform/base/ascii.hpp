// ascii.hpp — ASCII-only case folding, for names and keys compared "ignoring ASCII case".
// Other bytes, multi-byte UTF-8 included, pass through unchanged; the process locale plays no part.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

}  // namespace quarn
