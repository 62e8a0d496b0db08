// chatgpt_login.hpp — switching the personal ChatGPT login on (Codex gets its own login back) and off
// (the organisation takes Codex over again at once).
#pragma once

#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view chatgpt_not_allowed = "组织策略不允许使用个人 ChatGPT 订阅";

// On: refused while the policy forces the organisation channel; otherwise the mode is stored and
// Codex reverted (a failed revert leaves the mode on). Off: the mode and the handoff marker go and
// ensure runs once, its outcome dropped. Blocks for the policy request and the ensure flow.
[[nodiscard]] Result<void> set_chatgpt_login(bool enabled);

}  // namespace quarn::codex_config
