// resync_flow.hpp — fresh remote configuration on the page's request, optionally for one named
// workspace that the page has already stored as active.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codex_config/sync/apply_result.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view handoff_refusal = "HANDOFF";
inline constexpr std::string_view chatgpt_mode_refusal = "CHATGPT_MODE";
inline constexpr std::string_view workspace_not_persisted = "workspace selection must be persisted before resync";
inline constexpr std::string_view workspace_changed_while_starting =
    "workspace selection changed while resync was starting";

// Unlike ensure, refuses with HANDOFF or CHATGPT_MODE while Codex is left to its own login. Blocks
// for its admin-server requests.
[[nodiscard]] Result<ResyncResult> resync_config_impl(std::string_view admin_base,
                                                      const std::optional<std::string>& workspace);

}  // namespace quarn::codex_config
