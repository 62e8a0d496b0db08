#include "account/commands.hpp"

#include "account/device_identity.hpp"
#include "account/keychain.hpp"
#include "account/login_status.hpp"
#include "account/workspaces.hpp"
#include "platform/base/json.hpp"

namespace quarn::account {
using shell::CommandArgs;

void bind_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "keychain_get", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return json::string_text_or_null(TRY(keychain_get(args.text("key"))));
    });
    shell::bind_row(handlers, "keychain_set", [](const CommandArgs& args, const AppHandle&) {
        return shell::null_on_success(keychain_set(args.text("key"), args.text("value")));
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
}

}  // namespace quarn::account
