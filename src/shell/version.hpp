// version.hpp — comparing dotted numeric version texts.
#pragma once

#include <string_view>

namespace quarn::shell {

// True when `a` is older than `b`. Each "."-separated part is an unsigned 64-bit number (an optional
// leading "+", then digits only); any other part, including an empty one or one out of range, counts
// as 0, as does a missing part: "1.2.3-beta" reads as 1.2.0, "v2" as 0, and "1.2" equals "1.2.0".
bool version_lt(std::string_view a, std::string_view b);

}  // namespace quarn::shell
