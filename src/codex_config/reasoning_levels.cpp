/*
 * Holds the rules for model names and reasoning levels that the catalog is built from. Ids are
 * first brought to one spelling and deduplicated by catalog_model_ids; catalog_model_entries then
 * pairs each id with its levels and the default mark. Levels are looked up under several spellings
 * of the id, because the settings may be keyed by another one than the catalog uses.
 */
#include "codex_config/reasoning_levels.hpp"

#include <algorithm>
#include <array>

#include "codex_config/catalog_entry.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view dashed_prefix = "gpt-5-";
constexpr std::string_view dotted_prefix = "gpt-5.";
// Order is priority: the first of these that is offered becomes the default, wherever it stands in
// the caller's list.
constexpr std::array<std::string_view, 5> preferred_models = {"gpt-6.1-sol", "gpt-6-astra", "gpt-6-sol", "gpt-6-luna",
                                                              "gpt-5.5"};

// The search resumes behind the inserted text, so a replacement that contains `from` cannot loop
// forever. An empty `from` must not be passed.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string_view level_description(std::string_view effort) {
    if (effort == "low") return "Faster, lighter reasoning";
    if (effort == "medium") return "Balanced speed and reasoning";
    if (effort == "high") return "Deeper reasoning";
    if (effort == "xhigh") return "Maximum reasoning where supported";
    if (effort == "max") return "Highest available reasoning";
    if (effort == "minimal") return "Minimal reasoning";
    return "Reasoning level";
}

}  // namespace

std::string to_dotted(std::string_view model_id) {
    // Only a version goes dotted (gpt-5-1-codex is gpt-5.1-codex); gpt-5-codex is a name of its own.
    if (!model_id.starts_with(dashed_prefix) || model_id.size() == dashed_prefix.size()) return std::string(model_id);
    // In range because the bare prefix was returned above. "gpt-5-6-luna" has '6' here and becomes
    // "gpt-5.6-luna".
    char next = model_id[dashed_prefix.size()];
    if (next < '0' || next > '9') return std::string(model_id);
    return std::string(dotted_prefix) + std::string(model_id.substr(dashed_prefix.size()));
}

// Keeps the first occurrence and the given order. `seen` belongs to the caller and is added to, so
// ids already in it are left out. "gpt-5-5" followed by "gpt-5.5" yields a single "gpt-5.5".
std::vector<std::string> catalog_model_ids(const std::vector<std::string>& models,
                                           std::unordered_set<std::string>& seen) {
    std::vector<std::string> ids;
    for (const std::string& model : models) {
        std::string dotted = to_dotted(model);
        if (seen.insert(dotted).second) ids.push_back(std::move(dotted));
    }
    return ids;
}

// Without a preferred model in the list its first entry is taken; only an empty list gives
// nothing.
std::optional<std::string> select_default_model(const std::vector<std::string>& models) {
    for (std::string_view preferred : preferred_models)
        if (std::ranges::find(models, preferred) != models.end()) return std::string(preferred);
    if (models.empty()) return std::nullopt;
    return models.front();
}

const std::vector<std::string>& default_reasoning_levels() {
    static const std::vector<std::string> levels = {"low", "medium", "high", "xhigh"};
    return levels;
}

// Spellings in lookup order: as given, all dots dashed, and the 5-6 family dotted. "gpt-5.5" gives
// "gpt-5.5", "gpt-5-5" and "gpt-5.5" again; a repeated key does no harm in a lookup.
std::vector<std::string> model_setting_keys(std::string_view model_id) {
    std::string id(model_id);
    return {id, replace_all(id, ".", "-"), replace_all(id, "gpt-5-6-", "gpt-5.6-")};
}

std::vector<std::string> reasoning_levels_for(std::string_view model_id, const LevelMap& levels) {
    for (const std::string& key : model_setting_keys(model_id)) {
        auto found = levels.find(key);
        if (found == levels.end()) continue;
        // The first key present decides even when its list is empty: that means the default
        // levels, and later spellings are not tried.
        return found->second.empty() ? default_reasoning_levels() : found->second;
    }
    return default_reasoning_levels();
}

json::Map reasoning_level_entry(std::string_view effort) {
    json::Map entry = json::Map::object();
    entry["effort"] = std::string(effort);
    entry["description"] = std::string(level_description(effort));
    return entry;
}

json::Map reasoning_level_entries(const std::vector<std::string>& efforts) {
    json::Map entries = json::Map::array();
    for (const std::string& effort : efforts) entries.push_back(reasoning_level_entry(effort));
    return entries;
}

// Entries follow the order of `ids`. An empty `default_model` marks no entry with a non-empty id
// as default.
std::vector<json::Map> catalog_model_entries(const std::vector<std::string>& ids, std::string_view default_model,
                                             const LevelMap& levels) {
    std::vector<json::Map> entries;
    entries.reserve(ids.size());
    for (const std::string& id : ids)
        entries.push_back(catalog_entry(id, id == default_model, reasoning_levels_for(id, levels)));
    return entries;
}

}  // namespace quarn::codex_config
