#include "codex_config/sync/config_sync_context.hpp"

#include <variant>

#include "account/handoff.hpp"
#include "account/policy.hpp"

namespace quarn::codex_config {
namespace {

// A body, ConfigUnauthorized, or the request's own failure text.
std::expected<std::string, account::ConfigFetchError> fetch_body(const ConfigSyncContext& context,
                                                                 std::string_view admin_base) {
    return account::fetch_config(admin_base, context.access_token, context.workspace.workspace_id);
}

bool unauthorized(const account::ConfigFetchError& error) {
    return std::holds_alternative<account::ConfigUnauthorized>(error);
}

std::string failure_text(const account::ConfigFetchError& error) {
    if (unauthorized(error)) return std::string(unauthorized_after_refresh);
    return std::get<account::ConfigFailed>(error).message;
}

}  // namespace

LocalConfigIntent capture_local_config_intent() {
    LocalConfigIntent intent;
    intent.generation = account::LOCAL_CONFIG_INTENT_GENERATION.load();
    intent.handoff_active = account::handoff_active();
    intent.chatgpt_login_enabled = account::chatgpt_login_enabled();
    return intent;
}

Result<void> ensure_local_config_intent(const LocalConfigIntent& captured) {
    if (capture_local_config_intent() != captured) return fail(std::string(local_intent_changed));
    return {};
}

Result<ConfigSyncContext> ConfigSyncContext::capture_with_intent(const LocalConfigIntent& intent) {
    auto workspace = TRY(account::workspace_selection_snapshot());
    auto session = TRY(account::capture_auth_snapshot());
    return ConfigSyncContext{.access_token = std::move(session.access_token),
                             .workspace = std::move(workspace),
                             .auth = std::move(session.snapshot),
                             .intent = intent};
}

Result<void> ConfigSyncContext::refresh(std::string_view admin_base) {
    auto refreshed = TRY(account::refresh_access_with_snapshot(auth, admin_base));
    access_token = std::move(refreshed.access_token);
    auth = std::move(refreshed.snapshot);
    return {};
}

Result<account::MeConfig> fetch_synced_config(ConfigSyncContext& context, std::string_view admin_base) {
    auto body = fetch_body(context, admin_base);
    if (!body) {
        if (!unauthorized(body.error())) return fail(std::get<account::ConfigFailed>(body.error()).message);
        TRY(context.refresh(admin_base));
        body = fetch_body(context, admin_base);
        if (!body) return fail(failure_text(body.error()));
    }
    auto config = account::parse_me_config(*body);
    if (!config) return fail("解析 config 失败: " + config.error());
    return config;
}

}  // namespace quarn::codex_config
