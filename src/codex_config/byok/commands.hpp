// commands.hpp — the command rows of a member's own channels: list, save, and the two applies.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::codex_config {

void bind_byok_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::codex_config
