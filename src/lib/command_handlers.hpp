// command_handlers.hpp — every command handler of the app, bound to its row of the command table.
// Each subsystem contributes its rows through its own `bind_commands`; rows nobody binds answer as
// unknown commands.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::lib {

shell::CommandHandlers app_command_handlers();

}  // namespace quarn::lib
