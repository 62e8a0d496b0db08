// effort_lines.hpp — the user's own reasoning-effort lines, wherever they stand in config.toml.
#pragma once

#include <string_view>
#include <vector>

namespace quarn::codex_config {

// Whether the line, read on its own, assigns the effort key (any quoting or blanks).
bool is_reasoning_effort_line(std::string_view line);

// Whether the text assigns the effort key in any table (or a profile's, as a dotted key); lines inside
// a multi-line value never count.
bool has_reasoning_effort_line(std::string_view text);

// Every line except the effort assignments (with their continuation lines), in order, without breaks.
std::vector<std::string_view> drop_reasoning_effort_lines(std::string_view text);

}  // namespace quarn::codex_config
