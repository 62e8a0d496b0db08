// onboarding_receipts.hpp — the receipt lines that every onboarding step leaves in fixture mode, so
// that an outside driver can check what the app did and how long it took. Outside fixture mode
// nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"

namespace quarn::codex_control {

inline constexpr std::string_view onboarding_receipt_file = "codex-onboarding-v1.jsonl";
inline constexpr std::string_view onboarding_receipt_schema = "quarn-codex-onboarding-v1";
inline constexpr std::string_view dmg_fallback_path = "/codex-app-prod/Codex.dmg";

// Appends one line in fixture mode when `event` is one of the known step events; silent otherwise.
// Fills the receipt's target URL from the download list, which may fetch it.
void record_codex_onboarding_event(std::string_view command, std::string_view event,
                                   std::optional<std::uint64_t> elapsed_ms, std::optional<std::string_view> detail);

// codex_onboarding_record: the page's own receipts.
void bind_receipt_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::codex_control
