#include "codex_config/sync/resync_flow.hpp"

#include "account/handoff.hpp"
#include "account/login_mode.hpp"
#include "account/policy.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/config_preferences.hpp"
#include "codex_config/curated_source.hpp"
#include "codex_config/shared_plugins.hpp"
#include "codex_config/sync/apply_step.hpp"
#include "codex_config/sync/config_sync_context.hpp"

namespace quarn::codex_config {
namespace {

constexpr int policy_timeout_seconds = 6;

bool names_other_workspace(const std::optional<std::string>& wanted, const account::WorkspaceSelection& selection) {
    return wanted && selection.workspace_id != wanted;
}

}  // namespace

Result<ResyncResult> resync_config_impl(std::string_view admin_base, const std::optional<std::string>& workspace) {
    auto snapshot = TRY(account::workspace_selection_snapshot());
    auto intent = capture_local_config_intent();

    if (account::handoff_active() && !account::policy_enforces_org_config(admin_base, snapshot.workspace_id))
        return fail(std::string(handoff_refusal));

    if (account::chatgpt_login_enabled()) {
        if (!account::policy_overrides_chatgpt_timeout(admin_base, snapshot.workspace_id, policy_timeout_seconds))
            return fail(std::string(chatgpt_mode_refusal));
        auto held = TRY(account::lock_workspace_selection(snapshot));
        account::revoke_local_chatgpt_choice("resync");
        intent = capture_local_config_intent();
    }

    if (names_other_workspace(workspace, snapshot)) return fail(std::string(workspace_not_persisted));

    auto captured = TRY(ConfigSyncContext::capture_with_intent(intent));
    SyncedConfig synced{.context = std::move(captured)};
    const auto& context = synced.context;
    if (names_other_workspace(workspace, context.workspace)) return fail(std::string(workspace_changed_while_starting));

    synced.config = TRY(fetch_synced_config(synced.context, admin_base));
    synced.curated = discover_curated_plugins();
    synced.policy = account::fetch_policy_enforce_timeout(admin_base, context.access_token,
                                                          context.workspace.workspace_id, policy_timeout_seconds);
    auto held_token = read_config_bearer_token();
    bool token_changed = !held_token || *held_token != synced.config.token;
    synced.manifest = fetch_curated_manifest(admin_base, context.access_token);

    return resync_apply(synced, token_changed);
}

}  // namespace quarn::codex_config
