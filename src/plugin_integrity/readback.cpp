/*
 * Judges each cached plugin of the curated marketplace against the catalog, then Codex's listing,
 * then the loaded skills. The first check that fails ends the judgement, so a cache record gives
 * at most one finding. It works only on the lists passed in and returns the sorted findings with
 * the list lengths.
 */
#include "plugin_integrity/readback.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace quarn::plugin_integrity {
namespace {

// Skill paths may use either separator; with "/" throughout, one folder pattern matches both
// forms.
std::string backslashes_to_slashes(std::string text) {
    std::ranges::replace(text, '\\', '/');
    return text;
}

// The closing "/" keeps a plugin from matching the skills of another whose name it begins.
bool skill_loaded_from(const std::vector<RuntimeSkill>& skills, const PluginState& plugin) {
    std::string folder = "/plugins/cache/" + plugin.marketplace + "/" + plugin.name + "/";
    return std::ranges::any_of(skills, [&](const RuntimeSkill& skill) {
        return skill.enabled && backslashes_to_slashes(skill.path).find(folder) != std::string::npos;
    });
}

}  // namespace

PluginReadback evaluate_curated_readback(const std::set<std::string>& catalog, const std::vector<PluginState>& listing,
                                         const std::vector<PluginState>& cache,
                                         const std::vector<RuntimeSkill>& skills) {
    std::map<std::string, const PluginState*> listed;
    // The map points into `listing`, which must stay unchanged while the map is in use.
    for (const auto& plugin : listing) listed[plugin.key()] = &plugin;  // a later record of a key wins

    PluginReadback out{.plugin_list_count = listing.size(),
                       .cache_count = cache.size(),
                       .runtime_skill_count = skills.size()};
    for (const auto& cached : cache) {
        if (cached.marketplace != curated_marketplace) continue;
        auto flag = [&](std::string_view reason) { out.stale.push_back({cached.key(), std::string(reason)}); };
        if (!catalog.contains(cached.name)) {
            flag("manifest_missing");
            continue;
        }
        auto entry = listed.find(cached.key());
        if (entry == listed.end()) {
            flag("plugin_list_missing");
            continue;
        }
        // A plugin that is switched off or has no skill file in its cache is not expected to load
        // a skill, so a missing one is no finding.
        if (!entry->second->enabled || !cached.enabled) continue;
        if (!skill_loaded_from(skills, cached)) flag("runtime_skill_missing");
    }
    std::ranges::sort(out.stale, {}, [](const StalePlugin& row) { return std::tie(row.plugin, row.reason); });
    return out;
}

}  // namespace quarn::plugin_integrity
