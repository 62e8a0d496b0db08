#include "codex_config/marketplace/commands.hpp"

#include "codex_config/marketplace/registration.hpp"
#include "platform/base/json.hpp"

namespace quarn::codex_config {

void bind_marketplace_commands(shell::CommandHandlers& handlers) {
    using shell::CommandArgs;
    shell::bind_row(handlers, "register_quarn_marketplace",
                    [](const CommandArgs&, const AppHandle& app) -> Result<std::string> {
                        return json::string_text(TRY(register_quarn_marketplace(app)));
                    });
    shell::bind_row(handlers, "register_quarn_marketplace_remote",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        return json::string_text(TRY(register_quarn_marketplace_remote(args.text("adminUrl"))));
                    });
}

}  // namespace quarn::codex_config
