// reasoning_levels.hpp — how the gateway's model list becomes the catalog's models: dotted ids without
// duplicates, the default model, and the reasoning levels each model offers.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/base/json.hpp"

namespace quarn::codex_config {

// Model id to effort names, as the gateway configuration carries it.
using LevelMap = std::map<std::string, std::vector<std::string>, std::less<>>;

// "gpt-5-" followed by a digit at the start becomes "gpt-5."; every other id is returned as it is.
std::string to_dotted(std::string_view model_id);

// Dotted ids in first-seen order; an id already in `seen` is dropped, every new one is added to it.
std::vector<std::string> catalog_model_ids(const std::vector<std::string>& models,
                                           std::unordered_set<std::string>& seen);

// The most preferred known model wherever it stands, else the first; none for an empty list.
std::optional<std::string> select_default_model(const std::vector<std::string>& models);

// The keys under which the gateway may have stored a model's settings, in the order they are tried.
std::vector<std::string> model_setting_keys(std::string_view model_id);

// "low", "medium", "high", "xhigh": what a model offers when the gateway names nothing usable.
const std::vector<std::string>& default_reasoning_levels();

// The levels stored under the first key present; the default four when none is, or its list is empty.
std::vector<std::string> reasoning_levels_for(std::string_view model_id, const LevelMap& levels);

// {"description", "effort"} for one effort name; an unknown name keeps a generic description.
json::Map reasoning_level_entry(std::string_view effort);
json::Map reasoning_level_entries(const std::vector<std::string>& efforts);

// One catalog entry per id, marking the one equal to `default_model`.
std::vector<json::Map> catalog_model_entries(const std::vector<std::string>& ids, std::string_view default_model,
                                             const LevelMap& levels);

}  // namespace quarn::codex_config
