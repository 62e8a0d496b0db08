// onboarding_fixture.hpp — the onboarding acceptance mode and the one-shot claim of the install flow.
// An outside driver picks a scripted onboarding outcome with QUARN_CODEX_ONBOARDING_ACCEPTANCE or the
// launch argument "--quarn-codex-onboarding="; the mode is read afresh on every call.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"

namespace quarn::codex_control {

// False at start; the first claim in fixture mode sets it.
extern std::atomic<bool> CODEX_ONBOARDING_FLOW_CLAIMED;

// The text after `prefix` in the first launch argument that is valid UTF-8 and begins with it.
std::optional<std::string> codex_onboarding_argument(std::string_view prefix);

// "timeout", "fallback", "reachable" or "installed", or none. A set variable (valid UTF-8, even
// empty) wins over the launch argument even when its value is no mode.
std::optional<std::string> codex_onboarding_acceptance_mode();

// Outside fixture mode always true. In fixture mode true only for the first call of the process.
bool codex_onboarding_claim_flow();

// codex_onboarding_fixture_mode and codex_onboarding_claim_flow.
void bind_fixture_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::codex_control
