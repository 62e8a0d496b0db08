// commands.hpp — the bridge commands of the page, bound to their rows of the command table.
#pragma once

#include "bridge/local_server.hpp"
#include "commands/dispatcher.hpp"

namespace quarn::bridge {

// bridge_start, bridge_stop and bridge_status, each answering a BridgeStatus; `settings` is what the
// server runs with.
void bind_commands(shell::CommandHandlers& handlers, BridgeSettings settings = {});

}  // namespace quarn::bridge
