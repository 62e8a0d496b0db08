// first_run_defaults.hpp — the recommended Codex settings on request and once per Codex home at start-up.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view codex_running_code = "CODEX_RUNNING";
// In the Codex home; its presence alone means the start-up step already ran there.
inline constexpr std::string_view defaults_applied_marker = ".tmp/quarn-defaults-applied";

// Refuses with "CODEX_RUNNING", touching nothing, while the Codex app runs (it would write its state
// over ours); otherwise write_recommended_defaults.
[[nodiscard]] Result<std::string> apply_codex_recommended_defaults();

// Without the marker: the settings, Codex's auto-update off and the marker, each failure ignored; with
// it, nothing. Does not look at whether Codex runs. For the start-up thread.
void first_run_apply_recommended_defaults();

}  // namespace quarn::codex_config
