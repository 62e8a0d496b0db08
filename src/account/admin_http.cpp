#include "account/admin_http.hpp"

#include <algorithm>

#include "account/device_identity.hpp"
#include "shell/app_globals.hpp"

namespace quarn::account {
namespace {

constexpr std::string_view client_platform = "macos";

bool is_workspace_id(std::string_view id) {
    return !id.empty() && std::ranges::all_of(id, [](char c) {
        return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// The address without "user:password@", which an admin base may carry and no text may show.
std::string without_user_info(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    auto authority = scheme + 3;
    auto end = url.find_first_of("/?#", authority);
    auto at = url.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < authority) return std::string(url);
    return std::string(url.substr(0, authority)) + std::string(url.substr(at + 1));
}

}  // namespace

std::string admin_url(std::string_view admin_base, std::string_view path) {
    while (admin_base.ends_with('/')) admin_base.remove_suffix(1);
    std::string url(admin_base);
    url += path;
    return url;
}

std::string admin_url_for_workspace(std::string_view admin_base, std::string_view path,
                                    const std::optional<std::string>& workspace_id) {
    std::string url = admin_url(admin_base, path);
    if (workspace_id && is_workspace_id(*workspace_id)) url += "?workspace=" + *workspace_id;
    return url;
}

std::vector<http::Header> client_headers(std::string_view access_token) {
    return {{"Authorization", "Bearer " + std::string(access_token)},
            {"X-Device-Id", device_id_get_or_create()},
            {"X-Client-Version", shell::client_version()},
            {"X-Client-Platform", std::string(client_platform)}};
}

http::Outcome bearer_get(std::string_view url, std::string_view access_token, int timeout_seconds) {
    http::Request request{
        .url = std::string(url), .bearer = std::string(access_token), .timeout = std::chrono::seconds(timeout_seconds)};
    return http::send(request);
}

http::Outcome authorized_get(std::string_view url, std::string_view access_token) {
    return bearer_get(url, access_token, 30);
}

std::string client_error_text(std::string_view url, const http::Failure& failure) {
    if (failure.kind == http::FailureKind::status)
        return without_user_info(url) + ": status code " + std::to_string(failure.status);
    return failure.message;
}

}  // namespace quarn::account
