// commands.hpp — the report rows of the command table.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::history {

// report_version and feedback_token (their answers as ReplyEnvelopes) and report_error, each on a
// thread of its own.
void bind_report_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::history
