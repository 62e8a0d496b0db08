// plugin_cache.hpp — the plugins Codex holds in its cache folder, plugins/cache/<marketplace>/<plugin>.
#pragma once

#include <filesystem>
#include <vector>

#include "plugin_integrity/plugin_state.hpp"

namespace quarn::plugin_integrity {

// One record per plugin folder whose marketplace and plugin names pass is_plugin_name; `enabled` says
// whether tree_contains_skill finds a skill file in it. Folders reached through links count. Unreadable
// folders and entries are skipped; a missing cache gives an empty list. Sorted by key.
std::vector<PluginState> scan_plugin_cache(const std::filesystem::path& codex_home);

// True when an entry named exactly "SKILL.md" (of any kind) lies in `folder` or in a folder up to
// five levels below it; `depth` is how far `folder` already is below the plugin folder.
bool tree_contains_skill(const std::filesystem::path& folder, unsigned depth);

}  // namespace quarn::plugin_integrity
