// channel_marker.hpp — the comment line at the end of config.toml that names the channel a member's
// own configuration came from. Codex skips it as a comment; only the next channel apply replaces it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "codex_config/byok/channel.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view channel_marker_prefix = "# quarn channel ";

// `text` without its marker lines (CRLF read as LF), then the channel's marker line.
std::string with_channel_marker(std::string_view text, const ByokChannel& channel);

// Rewrites config.toml with the new marker through a temporary sibling. A missing file counts as empty;
// a file that cannot be read is the error and stays as it is.
[[nodiscard]] Result<void> write_byok_channel_marker(const std::filesystem::path& config_toml,
                                                     const ByokChannel& channel);

}  // namespace quarn::codex_config
