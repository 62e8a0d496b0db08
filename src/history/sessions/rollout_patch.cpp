#include "history/sessions/rollout_patch.hpp"

#include <algorithm>

#include "history/sessions/provider_endpoint.hpp"
#include "platform/base/json.hpp"

namespace quarn::history {
namespace {

bool patch_object(json::Map& object, const std::vector<std::string>& offered_models, std::string_view default_model) {
    auto provider = object.find("model_provider");
    if (provider == object.end() || !provider->is_string() || *provider == managed_provider_id) return false;
    *provider = managed_provider_id;
    auto model = object.find("model");
    if (model != object.end() && model->is_string() &&
        std::find(offered_models.begin(), offered_models.end(), model->get_ref<const std::string&>()) ==
            offered_models.end())
        *model = default_model;
    return true;
}

}  // namespace

std::optional<std::string> patch_rollout_line(std::string_view line, const std::vector<std::string>& offered_models,
                                              std::string_view default_model) {
    if (line.find("\"model_provider\"") == std::string_view::npos) return std::nullopt;
    auto record = json::parse(line);
    if (!record) return std::nullopt;
    auto payload = record->find("payload");
    if (payload == record->end() || !payload->is_object()) return std::nullopt;
    bool changed = patch_object(*payload, offered_models, default_model);
    if (auto turn = payload->find("turn_context"); turn != payload->end() && turn->is_object())
        changed = patch_object(*turn, offered_models, default_model) || changed;
    if (!changed) return std::nullopt;
    return json::dump(*record);
}

}  // namespace quarn::history
