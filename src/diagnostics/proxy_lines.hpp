// proxy_lines.hpp — the lines of `scutil --proxy` that say something about the system proxy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::history {

inline constexpr std::size_t system_proxy_lines_kept = 12;

// The trimmed lines that mention "Enable", "Proxy", "Port" or "PAC" (case-sensitive), at most 12.
std::vector<std::string> system_proxy_lines(std::string_view output);

}  // namespace quarn::history
