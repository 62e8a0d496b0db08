// config_lines.hpp — config.toml as lines, the way the preference readers and the effort choice see it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::codex_config {

// Split at LF, one CR directly before each LF dropped; a last line without LF counts, an empty tail
// after the final LF does not.
std::vector<std::string_view> config_lines(std::string_view text);

// Lines joined by LF, without a final one.
std::string join_lines(const std::vector<std::string_view>& lines);

// Whether the line, leading white space removed, begins with the effort key (in any table).
bool is_reasoning_effort_line(std::string_view line);

// Every line except the effort lines, in order, without line breaks.
std::vector<std::string_view> drop_reasoning_effort_lines(std::string_view text);

}  // namespace quarn::codex_config
