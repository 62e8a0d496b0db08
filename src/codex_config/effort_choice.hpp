// effort_choice.hpp — whether the managed top block sets model_reasoning_effort, and to what.
// An organisation's effort wins and removes the user's own lines; otherwise a user's line anywhere is
// left to speak for itself, and an effort written before outlives a changed gateway default.
#pragma once

#include <string>
#include <string_view>

#include "account/me_config.hpp"
#include "account/policy.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view fallback_effort = "high";

struct EffortChoice {
    std::string text;         // the user's text, without its effort lines when the policy sets one
    std::string effort_line;  // `model_reasoning_effort = "…"` and LF, or empty
};

// `text` is the user's part after stripping; `old_text` the whole file as it was before.
EffortChoice choose_reasoning_effort(std::string_view text, std::string_view old_text, std::string_view model_id,
                                     const account::MeConfig& config, const account::PolicyEnforce& policy);

}  // namespace quarn::codex_config
