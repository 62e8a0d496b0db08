#include "bridge/relay_commands.hpp"

#include "bridge/relay.hpp"

namespace quarn::bridge {

void bind_relay_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "relay_start", [](const shell::CommandArgs&, const AppHandle&) -> Result<std::string> {
        TRY(relay_start_command());
        return std::string("true");
    });
}

}  // namespace quarn::bridge
