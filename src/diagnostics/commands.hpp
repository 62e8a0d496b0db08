// commands.hpp — the diagnostic bundle's row of the command table.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::history {

// diagnostic_bundle: the bundle built on its own thread, its text broadcast as "diagnostic-bundle-done".
void bind_diagnostic_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::history
