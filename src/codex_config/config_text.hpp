// config_text.hpp — the line model every reader and writer of config.toml shares.
// Lines split at LF; a CR right before the LF belongs to the break. Passes join their surviving lines
// with LF and no final break, so CRLF files come out with LF and without a trailing newline.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::codex_config {

// Text after the last LF is a line only when it is not empty; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

std::string join_lines(const std::vector<std::string_view>& lines);

// Unicode White_Space removed at both ends, or at the start only.
std::string_view trimmed(std::string_view text);
std::string_view trimmed_start(std::string_view text);

}  // namespace quarn::codex_config
