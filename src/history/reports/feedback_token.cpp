/*
 * Fetches the feedback token with at most two GETs: the first carries the stored access token, and
 * when the server answers 401 the second carries a refreshed one. A missing stored token or a
 * failed refresh ends the call early with that step's own error.
 */
#include "history/reports/feedback_token.hpp"

#include "account/admin_http.hpp"
#include "account/auth_session.hpp"
#include "history/reports/stored_token.hpp"

namespace quarn::history {
namespace {

// Looks at the kind as well as the status, so a failure of another kind does not start a refresh.
bool unauthorized(const http::Outcome& outcome) {
    return !outcome && outcome.error().kind == http::FailureKind::status && outcome.error().status == 401;
}

}  // namespace

Result<std::string> feedback_token_blocking(std::string_view admin_url) {
    std::string token = TRY(report_access_token());
    std::string url = account::admin_url(admin_url, feedback_token_path);
    auto outcome = account::authorized_get(url, token);
    if (unauthorized(outcome)) {
        std::string renewed = TRY(account::refresh_access(admin_url));
        outcome = account::authorized_get(url, renewed);
    }
    if (outcome) return std::move(outcome->body);
    const http::Failure& failure = outcome.error();
    // An answer that arrived but broke off mid-body.
    if (failure.kind == http::FailureKind::body_unreadable && failure.status != 0 && failure.status < 400)
        return fail(std::string(feedback_read_failed) + failure.message);
    return fail(std::string(feedback_request_failed) + account::client_error_text(url, failure));
}

}  // namespace quarn::history
