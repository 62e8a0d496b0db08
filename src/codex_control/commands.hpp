// commands.hpp — the Codex app commands of the page, bound to their rows of the command table.
#pragma once

#include "codex_control/codex_launch.hpp"
#include "commands/dispatcher.hpp"

namespace quarn::codex_control {

// codex_status, redetect_codex, codex_running, launch_codex, restart_codex, codex_update,
// codex_check_update, codex_mirror_update_check and set_codex_auto_update. `restart` sets the pauses of restart_codex.
void bind_commands(shell::CommandHandlers& handlers, RestartTiming restart = {});

}  // namespace quarn::codex_control
