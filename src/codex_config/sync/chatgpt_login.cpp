#include "codex_config/sync/chatgpt_login.hpp"

#include <string>

#include "account/handoff.hpp"
#include "account/login_mode.hpp"
#include "account/policy.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/render/native_revert.hpp"
#include "codex_config/sync/ensure_flow.hpp"
#include "codex_config/sync/keeper.hpp"

namespace quarn::codex_config {
namespace {

constexpr int policy_timeout_seconds = 6;

// The selection lock is held only while the mode and the marker change: the revert and the ensure
// flow take what they need themselves.
Result<void> store_mode(bool enabled) {
    auto held = TRY(account::hold_workspace_selection());
    TRY(account::set_chatgpt_mode_value(enabled ? "1" : "0"));
    if (!enabled) account::do_clear_handoff();
    return {};
}

}  // namespace

Result<void> set_chatgpt_login(bool enabled) {
    const std::string admin_base = keeper_admin_base();
    if (enabled) {
        auto snapshot = TRY(account::workspace_selection_snapshot());
        if (account::policy_overrides_chatgpt_timeout(admin_base, snapshot.workspace_id, policy_timeout_seconds))
            return fail(std::string(chatgpt_not_allowed));
    }
    TRY(store_mode(enabled));
    if (enabled) return revert_to_native();
    (void)ensure_augmentations(admin_base);
    return {};
}

}  // namespace quarn::codex_config
