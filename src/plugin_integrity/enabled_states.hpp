// enabled_states.hpp — the per-plugin `enabled` switches a config.toml holds, for carrying a plugin's
// previous switch over when the managed blocks are written again.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quarn::plugin_integrity {

// Plugin id (each key of the top-level `plugins` table, as its header names it) to its boolean
// `enabled`. Entries that are no table, lack `enabled` or hold it as another type (a text, a number)
// are left out; text that is no TOML or has no `plugins` table gives an empty map.
std::map<std::string, bool> plugin_enabled_states(std::string_view config_text);

}  // namespace quarn::plugin_integrity
