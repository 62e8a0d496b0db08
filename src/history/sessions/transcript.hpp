// transcript.hpp — one Codex session as a chat transcript, and the same as a Markdown document.
// Both only read the session files; every problem gives an empty or shorter result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "history/sessions/conversation.hpp"

namespace quarn::history {

// The conversation of the first session file (walk order) whose name contains `id` and reads as
// UTF-8; messages of blank text are left out. Empty when there is none.
std::vector<SessionMsg> session_transcript(std::string_view id);

// The transcript under a header of the session's listing data (when the session list holds it).
std::string export_session_markdown(std::string_view id);

}  // namespace quarn::history
