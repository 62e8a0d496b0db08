/*
 * Builds a client error report and posts it with the stored access token. The texts are cleaned
 * twice: send_error_report masks the token it holds, then error_report_body redacts what the
 * general patterns recognise. report_error wraps the same path in a thread for callers that must
 * not wait.
 */
#include "history/reports/error_report.hpp"

#include <chrono>

#include "account/admin_http.hpp"
#include "account/keychain.hpp"
#include "build_settings.hpp"
#include "codex_control/codex_status.hpp"
#include "platform/base/env.hpp"
#include "platform/http.hpp"
#include "platform/thread.hpp"
#include "shell/app_globals.hpp"
#include "text/redaction.hpp"

namespace quarn::history {
namespace {

constexpr std::chrono::seconds error_report_timeout{15};

}  // namespace

// Absent stack, kind and Codex version stay in the body as null, so the set of keys does not vary.
json::Map error_report_body(std::string_view message, const std::optional<std::string>& stack,
                            const std::optional<std::string>& kind, const std::optional<std::string>& codex_version) {
    // The page's error texts can quote a request, a URL or a response that holds a credential.
    return json::Map{{"message", sanitize_diagnostic_text(message)},
                     {"stack", stack ? json::Map(sanitize_diagnostic_text(*stack)) : json::Map(nullptr)},
                     {"kind", kind ? json::Map(sanitize_diagnostic_text(*kind)) : json::Map(nullptr)},
                     {"appVersion", shell::client_version()},
                     {"codexVersion", json::or_null<json::Map>(codex_version)},
                     {"os", "macos"}};
}

std::string error_report_base() {
    return env::text("QUARN_ADMIN_URL").value_or(std::string(build_settings::admin_origin));
}

void send_error_report(std::string_view message, const std::optional<std::string>& stack,
                       const std::optional<std::string>& kind) {
    auto stored = account::keychain_get(account::access_token_key);
    // Covers a failed keychain read, no entry and an empty token alike, before any other work is
    // done.
    if (!stored || !*stored || (*stored)->empty()) return;
    auto codex_version = codex_control::compute_codex_status(codex_control::Refresh::cached).version;
    // A page error may quote the token this report is sent with, in a form no pattern knows.
    auto held = [&](std::string text) {
        mask_held_secret(text, **stored);
        return text;
    };
    auto held_or_none = [&](const std::optional<std::string>& text) {
        return text ? std::optional<std::string>(held(*text)) : std::nullopt;
    };
    // Must run before the token is moved into the request below: the masking lambdas refer to
    // `stored`, and after the move they would no longer have the token to look for.
    json::Map body =
        error_report_body(held(std::string(message)), held_or_none(stack), held_or_none(kind), codex_version);
    http::Request request{.method = "POST",
                          .url = account::admin_url(error_report_base(), error_report_path),
                          .bearer = std::move(**stored),
                          .timeout = error_report_timeout};
    http::set_json_body(request, json::dump(body));
    (void)http::send(request);
}

// Takes its texts by value and moves them into the thread, which may still be running after the
// caller's own strings are gone.
void report_error(std::string message, std::optional<std::string> stack, std::optional<std::string> kind) {
    (void)start_thread("report_error", [message = std::move(message), stack = std::move(stack),
                                        kind = std::move(kind)] { send_error_report(message, stack, kind); });
}

}  // namespace quarn::history
