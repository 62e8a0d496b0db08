// managed_cleanup.hpp — giving the Codex home back to Codex for good: everything the app manages there
// goes, and the handoff marker keeps the app from taking Codex over again.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view codex_running_error = "CODEX_RUNNING";

// The text for the user ("已清理：…" or "无 quarn 改动需清理"), or the error: CODEX_RUNNING, the selection
// lock's, a voice step's or a failed config.toml write's.
[[nodiscard]] Result<std::string> cleanup_codex_managed();

}  // namespace quarn::codex_config
