/*
 * Walks the two folder levels below plugins/cache and turns each accepted marketplace and plugin
 * pair into a PluginState, whose switch comes from a bounded search for a skill file. Listings and
 * folder checks report errors through error codes, so an unreadable folder adds nothing and the
 * scan goes on.
 */
#include "plugin_integrity/plugin_cache.hpp"

#include <string>
#include <system_error>

namespace quarn::plugin_integrity {
namespace {

namespace fs = std::filesystem;

inline constexpr unsigned max_skill_depth = 5;

bool is_folder(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_directory(ec);  // follows links
}

// The entries of `folder` in listing order; an unlistable folder has none.
std::vector<fs::directory_entry> list_folder(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // The error is tested before the iterator is used; a failed increment ends the loop and keeps
    // the entries gathered so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(*it);
    return entries;
}

}  // namespace

bool tree_contains_skill(const fs::path& folder, unsigned depth) {
    // The plugin folder has depth 0, so folders at depth 5 are still listed and those at 6 are
    // not. The limit also ends the walk when a link leads back to a parent.
    if (depth > max_skill_depth) return false;
    for (const auto& entry : list_folder(folder)) {
        if (entry.path().filename() == "SKILL.md") return true;
        if (is_folder(entry) && tree_contains_skill(entry.path(), depth + 1)) return true;
    }
    return false;
}

std::vector<PluginState> scan_plugin_cache(const fs::path& codex_home) {
    std::vector<PluginState> plugins;
    for (const auto& marketplace : list_folder(codex_home / "plugins" / "cache")) {
        std::string marketplace_name = marketplace.path().filename().string();
        if (!is_folder(marketplace) || !is_plugin_name(marketplace_name)) continue;
        for (const auto& plugin : list_folder(marketplace.path())) {
            std::string plugin_name = plugin.path().filename().string();
            if (!is_folder(plugin) || !is_plugin_name(plugin_name)) continue;
            plugins.push_back({.name = std::move(plugin_name),
                               .marketplace = marketplace_name,
                               .enabled = tree_contains_skill(plugin.path(), 0)});
        }
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    sort_by_key(plugins);
    return plugins;
}

}  // namespace quarn::plugin_integrity
