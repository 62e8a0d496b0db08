#include "account/revocation.hpp"

#include <string>
#include <vector>

#include "account/byok_plan.hpp"
#include "account/keychain.hpp"
#include "account/workspace_selection.hpp"
#include "commands/activity_log.hpp"
#include "shell/app_globals.hpp"
#include "voice/process_slot.hpp"
#include "voice/start_admission.hpp"

namespace quarn::account {
namespace {

constexpr std::string_view revoked_reason = "refresh-revoked";
constexpr std::string_view cleanup_failed = "SESSION_REVOKED：会话已撤销，本机清理失败：";

}  // namespace

Result<void> revoke_current_session() {
    auto selection = TRY(hold_workspace_selection());
    voice::START_EPOCH.fetch_add(1);
    std::vector<std::string> failures;
    for (auto key : {access_token_key, refresh_token_key, user_id_key})
        if (auto deleted = plain_delete(key); !deleted) failures.push_back(deleted.error());
    if (auto stopped = voice::stop_after_cancel(); !stopped) failures.push_back(stopped.error());
    codex_config::clear_active_byok_plan();
    shell::record_activity("auth.session", "会话已在服务器端撤销", failures.empty() ? "ok" : "failed",
                           json::Map{{"source", revoked_reason}});
    // The host queues the broadcast; it never waits for the main loop, which may want these locks.
    if (auto app = shell::app_handle())
        (void)app->emit(session_revoked_event, json::dump(json::Map{{"reason", revoked_reason}}));
    if (failures.empty()) return {};
    std::string message(cleanup_failed);
    for (std::size_t i = 0; i < failures.size(); ++i) message += (i ? "; " : "") + failures[i];
    return fail(std::move(message));
}

}  // namespace quarn::account
