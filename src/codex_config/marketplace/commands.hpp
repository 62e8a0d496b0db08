// commands.hpp — the curated marketplace registration commands, answered on the main thread.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::codex_config {

void bind_marketplace_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::codex_config
