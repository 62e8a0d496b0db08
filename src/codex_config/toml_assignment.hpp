// toml_assignment.hpp — rewriting the value of one `key = value` line by hand, keeping its key text
// and its trailing comment.
#pragma once

#include <string>
#include <string_view>

namespace quarn::codex_config {

// Everything after the first "=" becomes one blank and "STEPS_COMMANDS" in double quotes, followed by
// the blanks before a "#" in the old value and the comment from there on. A line without "=" comes back
// unchanged.
std::string replace_toml_assignment_value(std::string_view line);

}  // namespace quarn::codex_config
