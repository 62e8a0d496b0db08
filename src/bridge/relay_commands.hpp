// relay_commands.hpp — the relay_start row of the command table; relay_stop and relay_status are the
// dispatcher's own.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::bridge {

void bind_relay_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::bridge
