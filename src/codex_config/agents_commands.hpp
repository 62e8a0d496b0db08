// agents_commands.hpp — the page's commands for AGENTS.md, its sync and the recommended Codex defaults:
// get_agents_md, set_agents_md, sync_prefs and apply_codex_recommended_defaults.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::codex_config {

void bind_agents_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::codex_config
