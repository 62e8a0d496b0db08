// mcp_commands.hpp — the page's commands over config.toml's MCP server tables.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::codex_config {

void bind_mcp_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::codex_config
