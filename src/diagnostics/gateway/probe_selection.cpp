/*
 * Picks the model and the reasoning effort for the self-test's probe out of the configuration text
 * and the list of offered models.
 */
#include "diagnostics/gateway/probe_selection.hpp"

#include "codex_config/config_preferences.hpp"
#include "codex_config/reasoning_levels.hpp"

namespace quarn::history {

std::optional<SelftestProbeSelection> select_probe(std::string_view config_text,
                                                   const std::vector<std::string>& offered_models) {
    auto model = codex_config::configured_model_preference(config_text, offered_models);
    if (!model) model = codex_config::select_default_model(offered_models);
    // Without a model the effort is not looked up either: a selection names a model or does not
    // exist.
    if (!model) return std::nullopt;
    return SelftestProbeSelection{.model = std::move(*model),
                                  .effort = codex_config::configured_reasoning_preference(config_text)};
}

}  // namespace quarn::history
