// desktop_commands.hpp — the desktop rows of the command table: app_install_status,
// move_to_applications and uninstall_quarn.
#pragma once

#include "commands/dispatcher.hpp"
#include "desktop/uninstall.hpp"

namespace quarn::shell {

// `cleanup` is the uninstall's first step.
void bind_desktop_commands(CommandHandlers& handlers, CodexCleanup cleanup);

}  // namespace quarn::shell
