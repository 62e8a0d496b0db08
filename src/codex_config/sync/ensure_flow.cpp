#include "codex_config/sync/ensure_flow.hpp"

#include "account/handoff.hpp"
#include "account/login_mode.hpp"
#include "account/policy.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/curated_source.hpp"
#include "codex_config/render/native_revert.hpp"
#include "codex_config/shared_plugins.hpp"
#include "codex_config/sync/apply_step.hpp"
#include "codex_config/sync/config_sync_context.hpp"
#include "platform/log.hpp"

namespace quarn::codex_config {
namespace {

constexpr int policy_timeout_seconds = 20;

void progress(std::string_view message) {
    log::line("ensure", message);
}

}  // namespace

Result<ApplyResult> ensure_augmentations(std::string_view admin_base) {
    auto snapshot = TRY(account::workspace_selection_snapshot());
    auto intent = capture_local_config_intent();

    if (account::handoff_active() && !account::policy_enforces_org_config(admin_base, snapshot.workspace_id)) {
        progress("handoff marker active（用户已 cleanup 让出），跳过接管");
        return native_apply_result();
    }

    if (account::chatgpt_login_enabled()) {
        if (!account::policy_overrides_chatgpt_timeout(admin_base, snapshot.workspace_id, policy_timeout_seconds)) {
            TRY(revert_to_native());
            return native_apply_result();
        }
        auto held = TRY(account::lock_workspace_selection(snapshot));
        progress("org policy 收回个人 ChatGPT 选择（强制登录或未允许订阅），切回组织通道");
        account::revoke_local_chatgpt_choice("ensure_augmentations");
        intent = capture_local_config_intent();
    }

    auto captured = TRY(ConfigSyncContext::capture_with_intent(intent));
    SyncedConfig synced{.context = std::move(captured)};
    const auto& context = synced.context;
    progress("keychain_get(access)");
    progress("fetch_config");
    synced.config = TRY(fetch_synced_config(synced.context, admin_base));

    progress("fetch_policy_enforce");
    synced.policy = account::fetch_policy_enforce_timeout(admin_base, context.access_token,
                                                          context.workspace.workspace_id, policy_timeout_seconds);
    progress("discover_curated_plugins");
    synced.curated = discover_curated_plugins();
    progress("refresh_remote_curated_snapshot");
    synced.manifest = fetch_curated_manifest(admin_base, context.access_token);

    return ensure_apply(synced);
}

}  // namespace quarn::codex_config
