#include "desktop/desktop_commands.hpp"

#include "platform/base/json.hpp"
#include "shell/app_bundle.hpp"
#include "shell/install_status.hpp"
#include "shell/move_to_applications.hpp"

namespace quarn::shell {

void bind_desktop_commands(CommandHandlers& handlers, CodexCleanup cleanup) {
    bind_row(handlers, "app_install_status", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::dump(to_json(app_install_status(current_app_bundle())));
    });
    bind_row(handlers, "move_to_applications", [](const CommandArgs&, const AppHandle& app) -> Result<std::string> {
        if (!app) return fail("the app is not running");
        return null_on_success(move_to_applications(*app, current_app_bundle()));
    });
    bind_row(handlers, "uninstall_quarn",
             [cleanup = std::move(cleanup)](const CommandArgs&, const AppHandle&) -> Result<std::string> {
                 return json::string_text(uninstall_quarn(cleanup, current_app_bundle()));
             });
}

}  // namespace quarn::shell
