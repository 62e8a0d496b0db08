// codex_home.hpp — where the tool finds the Codex home, and the time its operations start from.
#pragma once

#include <string>

#include "automation/time_zone.hpp"

namespace quarn::automation {

// A non-empty CODEX_HOME exactly as set (not trimmed, may be relative); else $HOME/.codex in clean
// form, or ".codex" under the working folder when HOME is empty or unset. Reads the environment
// anew on every call.
std::string codexHome();

// The current instant, read in the process's local zone.
ZonedTime local_now();

}  // namespace quarn::automation
