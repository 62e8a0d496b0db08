#include "bridge/commands.hpp"

namespace quarn::bridge {

using shell::CommandArgs;

void bind_commands(shell::CommandHandlers& handlers, BridgeSettings settings) {
    shell::bind_row(handlers, "bridge_start", [settings](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::dump(TRY(start(settings)).to_json());
    });
    shell::bind_row(handlers, "bridge_stop", [settings](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        stop();
        return json::dump(status(settings).to_json());
    });
    shell::bind_row(handlers, "bridge_status", [settings](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::dump(status(settings).to_json());
    });
}

}  // namespace quarn::bridge
