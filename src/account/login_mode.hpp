// login_mode.hpp — the stored ChatGPT login mode ("1" or "0").
#pragma once

#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::account {

// Writes chatgpt_login_mode as given (no validation) and, on success, moves
// LOCAL_CONFIG_INTENT_GENERATION. The caller holds WORKSPACE_SELECTION.
[[nodiscard]] Result<void> set_chatgpt_mode_value(std::string_view value);

// The organisation's policy takes the personal ChatGPT choice back: the mode goes to "0" and a
// "policy.chatgpt" activity records why. The caller holds WORKSPACE_SELECTION.
void revoke_local_chatgpt_choice(std::string_view reason);

}  // namespace quarn::account
