#include "codex_config/effort_choice.hpp"

#include <algorithm>
#include <optional>

#include "codex_config/config_text.hpp"
#include "codex_config/effort_lines.hpp"
#include "codex_config/config_preferences.hpp"
#include "codex_config/reasoning_levels.hpp"
#include "codex_config/toml_str.hpp"

namespace quarn::codex_config {
namespace {

template <typename Map>
const typename Map::mapped_type* first_under_keys(const Map& map, const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        if (auto found = map.find(key); found != map.end()) return &found->second;
    return nullptr;
}

std::string gateway_default(std::string_view model_id, const account::MeConfig& config) {
    std::vector<std::string> keys = model_setting_keys(model_id);
    const std::vector<std::string>* found = first_under_keys(config.supported_reasoning_levels, keys);
    const std::vector<std::string>& levels = found ? *found : default_reasoning_levels();
    const std::string* candidate = first_under_keys(config.default_reasoning_effort, keys);
    if (candidate && std::ranges::find(levels, *candidate) != levels.end()) return *candidate;
    return std::string(fallback_effort);
}

// The effort comes from the server; quoting keeps an odd value from breaking out of its string.
std::string effort_line(std::string_view effort) {
    return "model_reasoning_effort = " + toml_str(effort) + "\n";
}

}  // namespace

EffortChoice choose_reasoning_effort(std::string_view text, std::string_view old_text, std::string_view model_id,
                                     const account::MeConfig& config, const account::PolicyEnforce& policy) {
    if (policy.reasoning_effort)
        return {join_lines(drop_reasoning_effort_lines(text)), effort_line(*policy.reasoning_effort)};
    if (has_reasoning_effort_line(text)) return {std::string(text), ""};
    if (std::optional<std::string> kept = configured_reasoning_preference(old_text))
        return {std::string(text), effort_line(*kept)};
    return {std::string(text), effort_line(gateway_default(model_id, config))};
}

}  // namespace quarn::codex_config
