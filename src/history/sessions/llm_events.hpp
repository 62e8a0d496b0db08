// llm_events.hpp — model calls recorded in Codex's session files, as activity events.
// An answer becomes "llm.message", a failed request or turn "llm.error", each with the diagnostic
// payload of its call. Computed on demand, never stored; nothing is reported and nothing fails: what
// cannot be read is left out.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "commands/activity_log.hpp"

namespace quarn::history {

// Only the last this many bytes of a session file are read.
inline constexpr std::size_t session_tail_bytes = 10 * 1024 * 1024;
// The heartbeat test reads at most this much of a file's start, in one read.
inline constexpr std::size_t heartbeat_window_bytes = 128 * 1024;

// At most `limit` events from the session files under the Codex home's `sessions` folder, newest file
// first, lines in file order; empty without a Codex home. Callers sort the result themselves.
std::vector<shell::ActivityEvent> extract_llm_message_events(std::size_t limit);

// The same walk over given files. config.toml of the Codex home is read at most once per call, for
// the endpoint of sessions that name none.
std::vector<shell::ActivityEvent> extract_llm_message_events_from_paths(std::vector<std::filesystem::path> paths,
                                                                        std::size_t limit);

// Whether the file's first user message (in its first 128 KiB; harness texts passed over) says that
// the agent was "awakened for a routine heartbeat", in any ASCII case. Such sessions give no events.
bool first_user_text_is_routine_heartbeat(const std::filesystem::path& path);

}  // namespace quarn::history
