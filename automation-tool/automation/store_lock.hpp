// store_lock.hpp — store operations of one process run one at a time.
// The MCP server runs several tool calls at once; without this they would meet in SQLite's file locks
// and refuse one another, and two writers of one id could leave its row and its file from different
// calls. Other processes (the Codex app) are waited for through the connection's busy timeout.
#pragma once

#include <mutex>

namespace quarn::automation {

// Held across one whole database-and-file step. Recursive, so an update holds it across its read and
// its write while each of those takes it too.
[[nodiscard]] std::unique_lock<std::recursive_mutex> lock_store();

}  // namespace quarn::automation
