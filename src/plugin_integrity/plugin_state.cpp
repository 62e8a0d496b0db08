/*
 * Holds the name check and the ordering shared by the listing and the cache scan.
 */
#include "plugin_integrity/plugin_state.hpp"

#include <algorithm>

namespace quarn::plugin_integrity {

bool is_plugin_name(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    return std::ranges::all_of(text, [](char c) {
        // "@" is not accepted, so a key built from two valid names splits in only one way.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

void sort_by_key(std::vector<PluginState>& plugins) {
    std::ranges::stable_sort(plugins, {}, &PluginState::key);
}

}  // namespace quarn::plugin_integrity
