// plugin_state.hpp — one plugin as Codex's plugin listing or its plugin cache shows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::plugin_integrity {

struct PluginState {
    std::string name{};
    std::string marketplace{};
    // Listing: installed and enabled. Cache scan: the plugin's cache folder holds a skill file.
    bool enabled = false;

    // name "@" marketplace, the plugin id.
    std::string key() const { return name + "@" + marketplace; }
    bool operator==(const PluginState&) const = default;
};

// 1 to 128 bytes, each an ASCII letter or digit, ".", "_" or "-". Plugin and marketplace names that
// fail it are not plugins for the listing and the cache scan.
bool is_plugin_name(std::string_view text);

// Stable sort by key in byte order.
void sort_by_key(std::vector<PluginState>& plugins);

}  // namespace quarn::plugin_integrity
