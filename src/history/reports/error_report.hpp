// error_report.hpp — a client error report to the admin server: the page's uncaught errors and the
// configuration writer's failed self-check. Sent only for a signed-in user, at most once, outcome
// unread. The message and the stack are redacted before they leave.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"

namespace quarn::history {

inline constexpr std::string_view error_report_path = "/api/v1/me/error";

// The report body: appVersion, codexVersion, kind, message, os, stack (keys sorted).
json::Map error_report_body(std::string_view message, const std::optional<std::string>& stack,
                            const std::optional<std::string>& kind, const std::optional<std::string>& codex_version);

// QUARN_ADMIN_URL when set, else the built-in admin origin.
std::string error_report_base();

// Blocking: reads the access token (nothing is sent without one) and POSTs the body, 15 s in all.
void send_error_report(std::string_view message, const std::optional<std::string>& stack,
                       const std::optional<std::string>& kind);

// send_error_report on a thread of its own; returns at once. A refused thread drops the report.
void report_error(std::string message, std::optional<std::string> stack, std::optional<std::string> kind);

}  // namespace quarn::history
