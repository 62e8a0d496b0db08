// commands.hpp — the account rows of the command table.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::account {

// keychain_get, keychain_set, keychain_delete, save_tokens, device_identity, get_logged_in_user,
// list_workspaces, me_profile, console_auth_url, select_workspace, get_chatgpt_login, chatgpt_policy, handoff_active,
// handoff_visible, clear_handoff, org_quota_status.
void bind_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::account
