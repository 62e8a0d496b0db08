// commands.hpp — the command rows of the configuration sync: apply, resync (threaded and for a named
// workspace) and the ChatGPT login switch.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::codex_config {

void bind_sync_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::codex_config
