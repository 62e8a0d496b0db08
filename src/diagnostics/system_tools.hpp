// system_tools.hpp — the macOS tools the bundle asks about the machine, run by name from PATH.
#pragma once

#include <optional>
#include <string>

namespace quarn::history {

// `sw_vers -productVersion`, trimmed; empty when the tool cannot be started. The exit status is not
// looked at.
std::string macos_product_version();

// The standard output of `scutil --proxy`; none when the tool cannot be started.
std::optional<std::string> scutil_proxy_output();

}  // namespace quarn::history
