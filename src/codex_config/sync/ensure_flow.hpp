// ensure_flow.hpp — taking the Codex home over for the organisation's gateway, or leaving it to Codex's
// own login when the user handed Codex back or chose ChatGPT login.
#pragma once

#include <string_view>

#include "codex_config/sync/apply_result.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

// Blocks the caller for its admin-server requests (each bounded by its own time-out). The handoff and
// ChatGPT cases answer with native_apply_result instead of failing.
[[nodiscard]] Result<ApplyResult> ensure_augmentations(std::string_view admin_base);

}  // namespace quarn::codex_config
