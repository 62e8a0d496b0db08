// effort_lines.hpp — the user's own reasoning-effort lines, wherever they stand in config.toml.
#pragma once

#include <string_view>
#include <vector>

namespace quarn::codex_config {

// Whether the line, leading white space removed, begins with the effort key (in any table).
bool is_reasoning_effort_line(std::string_view line);

// Every line except the effort lines, in order, without line breaks.
std::vector<std::string_view> drop_reasoning_effort_lines(std::string_view text);

}  // namespace quarn::codex_config
