// commands.hpp — the gateway rows of the command table.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::history {

// gateway_selftest: the run on its own thread, its steps broadcast as "selftest-done".
void bind_gateway_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::history
