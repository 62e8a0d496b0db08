// codex_home.hpp — where the tool finds the Codex home, and the result texts both faces print.
// The command line adds a line feed to each text; the MCP tools answer with them as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "automation/list.hpp"
#include "automation/record.hpp"
#include "automation/time_zone.hpp"

namespace quarn::automation {

// A non-empty CODEX_HOME exactly as set (not trimmed, may be relative); else $HOME/.codex in clean
// form, or ".codex" under the working folder when HOME is empty or unset. Reads the environment
// anew on every call.
std::string codexHome();

// Codex loads automations only at its start: every successful change ends with this line.
extern const std::string_view restartNote;

// The current instant, read in the process's local zone.
ZonedTime local_now();

std::string created_text(const Automation& created, const TimeZone& zone);
std::string updated_text(const Automation& updated);
std::string deleted_text(std::string_view id);
std::string not_found_text(std::string_view id);

// "当前没有定时任务。" (no line feed) for an empty list; otherwise the count line and one line per
// entry, each ending with a line feed.
std::string list_text(const std::vector<Summary>& entries, const TimeZone& zone);

}  // namespace quarn::automation
