// readback.hpp — comparing the curated catalog the app installed with what Codex really holds.
// Only plugins of the curated marketplace that sit in Codex's plugin cache are judged: one the catalog
// no longer lists, one Codex's listing does not show, and one whose skills the app-server did not load
// (while listed as enabled and holding a skill file) each give a finding.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_integrity/plugin_state.hpp"
#include "plugin_integrity/runtime_skills.hpp"

namespace quarn::plugin_integrity {

inline constexpr std::string_view curated_marketplace = "quarn-curated";

struct StalePlugin {
    std::string plugin{};  // name "@" marketplace
    std::string reason{};  // "manifest_missing", "plugin_list_missing" or "runtime_skill_missing"
    bool operator==(const StalePlugin&) const = default;
};

struct PluginReadback {
    std::vector<StalePlugin> stale{};  // sorted by plugin, then reason
    std::size_t plugin_list_count = 0;
    std::size_t cache_count = 0;
    std::size_t runtime_skill_count = 0;
};

// Pure. `catalog` holds the plugin names of the curated snapshot; the counts are the lengths of the
// three lists, every marketplace included.
PluginReadback evaluate_curated_readback(const std::set<std::string>& catalog, const std::vector<PluginState>& listing,
                                         const std::vector<PluginState>& cache,
                                         const std::vector<RuntimeSkill>& skills);

}  // namespace quarn::plugin_integrity
