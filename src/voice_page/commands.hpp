// commands.hpp — the voice rows of the command table: start, stop, status and the call relay.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::voice {

void bind_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::voice
