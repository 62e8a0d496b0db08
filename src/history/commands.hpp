// commands.hpp — the History, Memory and Activity views' commands.
#pragma once

#include "commands/dispatcher.hpp"

namespace quarn::history {

// codex_sessions, codex_session_transcript, export_session_markdown, codex_memories, activity_log,
// record_client_error, audit_log and export_activity_audit.
void bind_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::history
