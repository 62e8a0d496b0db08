/*
 * Sends one POST with the device id, the platform and the client version to the admin server and
 * returns the answer's body unparsed. The stored access token is read first, so without one the
 * call fails before a request is built.
 */
#include "history/reports/version_report.hpp"

#include <chrono>

#include "account/admin_http.hpp"
#include "account/device_identity.hpp"
#include "history/reports/stored_token.hpp"
#include "platform/base/json.hpp"
#include "platform/http.hpp"
#include "shell/app_globals.hpp"

namespace quarn::history {
namespace {

constexpr std::chrono::seconds version_report_timeout{15};

}  // namespace

Result<std::string> report_version_blocking(std::string_view admin_url) {
    std::string token = TRY(report_access_token());
    http::Request request{.method = "POST",
                          .url = account::admin_url(admin_url, version_report_path),
                          .bearer = std::move(token),
                          .timeout = version_report_timeout};
    json::Map body{
        {"deviceId", account::device_id_get_or_create()}, {"platform", "macos"}, {"version", shell::client_version()}};
    http::set_json_body(request, json::dump(body));
    auto outcome = http::send(request);
    // The request is kept after the send because the error text is made from its URL.
    if (!outcome) return fail(account::client_error_text(request.url, outcome.error()));
    return std::move(outcome->body);
}

}  // namespace quarn::history
