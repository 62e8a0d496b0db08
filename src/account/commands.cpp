#include "account/commands.hpp"

#include "account/device_identity.hpp"
#include "account/handoff.hpp"
#include "account/keychain.hpp"
#include "account/login_status.hpp"
#include "account/policy.hpp"
#include "account/profile.hpp"
#include "account/quota.hpp"
#include "account/workspace_selection.hpp"
#include "account/workspaces.hpp"
#include "platform/base/json.hpp"

namespace quarn::account {
using shell::CommandArgs;
namespace {

constexpr int chatgpt_policy_timeout_seconds = 6;

// The handoff option is offered while the marker exists and the policy leaves the choice to the user.
bool handoff_visible(std::string_view admin_base) {
    if (!handoff_active()) return false;
    auto snapshot = workspace_selection_snapshot();
    if (!snapshot) return true;
    return !policy_enforces_org_config(admin_base, snapshot->workspace_id);
}

// A failed snapshot allows: the policy cannot be asked for a workspace it does not know.
bool personal_chatgpt_allowed(std::string_view admin_base) {
    auto snapshot = workspace_selection_snapshot();
    if (!snapshot) return true;
    return !policy_overrides_chatgpt_timeout(admin_base, snapshot->workspace_id, chatgpt_policy_timeout_seconds);
}

// The page reads and writes only the accounts it keeps itself. Tokens enter through save_tokens and leave
// through deletes, so no script in the page can read one back or plant one.
Result<std::string> page_account(const std::string& key) {
    if (key == active_workspace_key || key == user_id_key) return key;
    return fail("keychain account \"" + key + "\" is not available to the page");
}

}  // namespace

void bind_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "keychain_get", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        auto key = TRY(page_account(args.text("key")));
        return json::string_text_or_null(TRY(keychain_get(key)));
    });
    shell::bind_row(handlers, "keychain_set", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        auto key = TRY(page_account(args.text("key")));
        return shell::null_on_success(keychain_set(key, args.text("value")));
    });
    shell::bind_row(handlers, "keychain_delete", [](const CommandArgs& args, const AppHandle&) {
        return shell::null_on_success(keychain_delete(args.text("key")));
    });
    shell::bind_row(handlers, "save_tokens", [](const CommandArgs& args, const AppHandle&) {
        return shell::null_on_success(save_tokens(args.text("access"), args.text("refresh")));
    });
    shell::bind_row(handlers, "device_identity", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::dump(TRY(device_identity()));
    });
    shell::bind_row(handlers, "get_logged_in_user", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::string_text_or_null(TRY(get_logged_in_user_blocking()));
    });
    shell::bind_row(handlers, "list_workspaces", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return json::dump(TRY(list_workspaces_blocking(args.text("adminUrl"))).to_json());
    });
    shell::bind_row(handlers, "me_profile", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return json::string_text(TRY(me_profile_blocking(args.text("adminUrl"))));
    });
    shell::bind_row(handlers, "console_auth_url", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return json::string_text(TRY(console_auth_url(args.text("adminUrl"), args.text("next"))));
    });
    shell::bind_row(handlers, "select_workspace", [](const CommandArgs& args, const AppHandle&) {
        return shell::null_on_success(
            select_workspace(args.text("adminUrl"), args.text("workspaceId"), args.boolean("remember")));
    });
    shell::bind_row(handlers, "org_quota_status", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return json::string_text(run_org_quota_status(args.text("adminUrl")));
    });
    shell::bind_row(handlers, "get_chatgpt_login", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::bool_text(chatgpt_login_enabled());
    });
    shell::bind_row(handlers, "chatgpt_policy", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return json::dump(json::Map{{"allowed", personal_chatgpt_allowed(args.text("adminUrl"))}});
    });
    shell::bind_row(handlers, "handoff_active", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::bool_text(handoff_active());
    });
    shell::bind_row(handlers, "handoff_visible", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return json::bool_text(handoff_visible(args.text("adminUrl")));
    });
    shell::bind_row(handlers, "clear_handoff", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        clear_handoff();
        return std::string("null");
    });
}

}  // namespace quarn::account
