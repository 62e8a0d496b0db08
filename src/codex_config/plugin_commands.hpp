// plugin_commands.hpp — the plugin market view's commands: the installed plugins as Codex lists them,
// the plugins the organisation policy disables, switching, installing and sharing plugin sources.
// All run on the main thread and wait for their network request or Codex command line.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.hpp"
#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "plugin_integrity/plugin_state.hpp"

namespace quarn::codex_config {

// A marketplace add that has not ended by then (a Git clone that hangs) is killed and fails.
inline constexpr std::chrono::seconds marketplace_add_timeout{300};

// One installed plugin for the page: {"name", "marketplace", "enabled"} in this order.
json::Record plugin_info(const plugin_integrity::PluginState& plugin);

// The command `codex_plugins`: `codex plugin list` as PluginInfo records; empty without a Codex command
// line or when the listing fails.
std::vector<plugin_integrity::PluginState> codex_plugins();

// The command `policy_disabled_plugins`: the plugin names the workspace's policy disables (6 s); empty
// when the selection, the token or the request fails.
std::vector<std::string> policy_disabled_plugins(std::string_view admin_base);

// The command `install_shared_plugin`: `codex plugin marketplace add <source>` for the trimmed source,
// recorded as "skill.download". A source that begins with "-" is refused before anything runs, so it
// can never be read as an option.
[[nodiscard]] Result<std::string> install_shared_plugin(std::string_view source);

void bind_plugin_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::codex_config
