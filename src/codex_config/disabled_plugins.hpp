// disabled_plugins.hpp — the user's own list of switched-off plugins, quarn-disabled-plugins.json in the
// Codex home, so that a rewrite of the managed config.toml blocks can restore those switches.
// A JSON array of plugin ids (name "@" marketplace), written pretty with two blanks, one id per line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view disabled_plugins_file = "quarn-disabled-plugins.json";

// The ids in file order. No Codex home, a missing or unreadable file, or content that is not an array
// of strings gives the empty list, so a damaged file loses the switches, never a config rewrite.
std::vector<std::string> read_disabled_plugins();

// Enabling removes every entry equal to `plugin` (byte equality); disabling appends it unless an equal
// entry is there. The other entries keep their order.
std::vector<std::string> switch_disabled_list(std::vector<std::string> list, std::string_view plugin, bool enabled);

// The file's text: "[]" for an empty list, else one id per line indented by two blanks; no final line feed.
std::string disabled_plugins_text(const std::vector<std::string>& list);

// Writes the list in place, creating the Codex home first. Fails with "无法解析 HOME" without a Codex
// home, else with the I/O error's text.
[[nodiscard]] Result<void> write_disabled_plugins(const std::vector<std::string>& list);

}  // namespace quarn::codex_config
