// plugin_list.hpp — what `codex plugin list` says is installed.
// The listing's wording is Codex's own; the app relies only on lines of the form
// "<name>@<marketplace> <status…>", where the status "installed, enabled" means switched on.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "plugin_integrity/plugin_state.hpp"

namespace quarn::plugin_integrity {

// A listing that has not ended by then is killed and counts as failed.
inline constexpr std::chrono::seconds plugin_list_timeout{30};

// One record per line that holds a valid id followed by white space; other lines are skipped. Sorted by
// key; two lines of one plugin both stay.
std::vector<PluginState> parse_plugin_list(std::string_view output);

// Runs `<cli> plugin list` and parses its output. Fails with "codex plugin list 启动失败: {}" when it
// cannot be started and "codex plugin list 失败: {}" (its trimmed standard error) when it does not exit 0.
[[nodiscard]] Result<std::vector<PluginState>> read_plugin_list(const std::filesystem::path& cli);

}  // namespace quarn::plugin_integrity
