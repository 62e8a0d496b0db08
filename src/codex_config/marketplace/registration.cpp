#include "codex_config/marketplace/registration.hpp"

#include <variant>

#include "account/auth_session.hpp"
#include "account/keychain.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/curated_readback.hpp"
#include "codex_config/curated_snapshot.hpp"
#include "codex_config/curated_source.hpp"
#include "codex_config/marketplace/marketplace_add.hpp"
#include "codex_config/shared_plugins.hpp"
#include "codex_config/sync/config_sync_context.hpp"
#include "codex_control/codex_status.hpp"
#include "commands/activity_log.hpp"
#include "platform/base/json.hpp"
#include "platform/paths.hpp"
#include "voice/start_admission.hpp"

namespace quarn::codex_config {
namespace {

Result<std::string> manifest_or_text(std::expected<std::string, MarketplaceError> fetched) {
    if (fetched) return std::move(*fetched);
    return fail(std::get<std::string>(std::move(fetched.error())));
}

bool unauthorized(const std::expected<std::string, MarketplaceError>& fetched) {
    return !fetched && std::holds_alternative<MarketplaceUnauthorized>(fetched.error());
}

// The manifest's body for the context's token; after a 401 the context takes the refreshed session.
Result<std::string> fetch_manifest(ConfigSyncContext& context, std::string_view admin_base) {
    auto fetched = fetch_marketplace(admin_base, context.access_token);
    if (!unauthorized(fetched)) return manifest_or_text(std::move(fetched));
    TRY(context.refresh(admin_base));
    fetched = fetch_marketplace(admin_base, context.access_token);
    if (unauthorized(fetched)) return fail(std::string(unauthorized_again));
    return manifest_or_text(std::move(fetched));
}

void record_registration() {
    shell::record_activity("skill.download", "注册 quarn-curated 私有源", "ok",
                           json::Map{{"source", std::string(plugin_integrity::curated_marketplace_name)}});
}

// Runs with START_ADMISSION held by the caller; holds the selection to its end.
Result<std::string> apply_registration(const ConfigSyncContext& context, std::string_view manifest,
                                       std::chrono::milliseconds limit) {
    TRY(ensure_session_current(context.auth));
    auto selection = TRY(account::lock_workspace_selection(context.workspace));
    TRY(ensure_local_config_intent(context.intent));

    auto home = shell::codex_home();
    if (!home) return fail("无法解析 CODEX_HOME");
    auto snapshot = TRY(plugin_integrity::materialize_curated_snapshot(*home, manifest));
    auto cli = codex_control::codex_cli_path();
    if (!cli) return fail(std::string(no_codex_cli));
    TRY(run_marketplace_add(*cli, snapshot.root, limit));

    activate_curated_snapshot(snapshot);
    plugin_integrity::audit_curated_plugin_readback(snapshot);
    record_registration();
    return "已注册 quarn-curated（私有 API 源）→ " + snapshot.root.string();
}

}  // namespace

Result<std::string> register_quarn_marketplace(const AppHandle& app, std::chrono::milliseconds limit) {
    auto cli = codex_control::codex_cli_path();
    if (!cli) return fail(std::string(no_codex_cli));
    auto folder = quarn_marketplace_source(app);
    if (!folder) return fail(std::string(no_marketplace_resource));
    TRY(run_marketplace_add(*cli, *folder, limit));
    return "已注册 quarn-curated（来源 " + folder->string() + "）";
}

Result<std::string> register_quarn_marketplace_remote(std::string_view admin_base, std::chrono::milliseconds limit) {
    auto context = TRY(ConfigSyncContext::capture_with_intent(capture_local_config_intent()));
    std::string manifest = TRY(fetch_manifest(context, admin_base));
    return voice::with_start_admission([&] { return apply_registration(context, manifest, limit); });
}

}  // namespace quarn::codex_config
