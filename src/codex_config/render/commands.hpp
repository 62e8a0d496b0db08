// commands.hpp — the command row of the managed-configuration give-back.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::codex_config {

void bind_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::codex_config
