#include "codex_config/sync/apply_result.hpp"

#include "platform/paths.hpp"

namespace quarn::codex_config {

json::Record ApplyResult::to_json() const {
    json::Record value = json::Record::object();
    value["models_written"] = models_written;
    value["plugins_enabled"] = plugins_enabled;
    value["base_url"] = base_url;
    value["config_path"] = config_path;
    value["workspace_id"] = json::or_null(workspace_id);
    return value;
}

json::Record ResyncResult::to_json() const {
    json::Record value = json::Record::object();
    value["ok"] = ok;
    value["base_url"] = base_url;
    value["config_path"] = config_path;
    value["models"] = models;
    value["workspace_id"] = json::or_null(workspace_id);
    value["token_changed"] = token_changed;
    return value;
}

ConfigApplied ConfigApplied::from(const Result<ApplyResult>& outcome) {
    if (outcome) return {.ok = true, .result = *outcome};
    return {.ok = false, .error = outcome.error()};
}

json::Record ConfigApplied::to_json() const {
    json::Record value = json::Record::object();
    value["ok"] = ok;
    value["result"] = result ? result->to_json() : json::Record(nullptr);
    value["error"] = json::or_null(error);
    return value;
}

ApplyResult native_apply_result() {
    auto home = shell::codex_home();
    return {.base_url = std::string(native_base_url),
            .config_path = home ? (*home / "config.toml").string() : std::string()};
}

}  // namespace quarn::codex_config
