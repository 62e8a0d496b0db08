#include "codex_control/onboarding_fixture.hpp"

#include <array>

#include "platform/base/env.hpp"
#include "platform/base/launch_args.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::codex_control {

std::atomic<bool> CODEX_ONBOARDING_FLOW_CLAIMED{false};

std::optional<std::string> codex_onboarding_argument(std::string_view prefix) {
    return launch_argument(prefix);
}

std::optional<std::string> codex_onboarding_acceptance_mode() {
    auto raw = env::text("QUARN_CODEX_ONBOARDING_ACCEPTANCE");
    if (!raw) raw = codex_onboarding_argument("--quarn-codex-onboarding=");
    if (!raw) return std::nullopt;
    constexpr std::array<std::string_view, 4> modes{"timeout", "fallback", "reachable", "installed"};
    std::string_view trimmed = unicode::trim(*raw);
    for (std::string_view mode : modes)
        if (trimmed == mode) return std::string(mode);
    return std::nullopt;
}

bool codex_onboarding_claim_flow() {
    if (!codex_onboarding_acceptance_mode()) return true;
    bool expected = false;
    return CODEX_ONBOARDING_FLOW_CLAIMED.compare_exchange_strong(expected, true);
}

void bind_fixture_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "codex_onboarding_fixture_mode",
                    [](const shell::CommandArgs&, const AppHandle&) -> Result<std::string> {
                        auto mode = codex_onboarding_acceptance_mode();
                        return json::string_text_or_null(mode);
                    });
    shell::bind_row(handlers, "codex_onboarding_claim_flow",
                    [](const shell::CommandArgs&, const AppHandle&) -> Result<std::string> {
                        return json::bool_text(codex_onboarding_claim_flow());
                    });
}

}  // namespace quarn::codex_control
