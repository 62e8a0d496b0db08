#include "codex_config/shared_plugins.hpp"

#include <chrono>

#include "account/admin_http.hpp"
#include "account/auth_session.hpp"
#include "account/device_identity.hpp"
#include "account/keychain.hpp"
#include "platform/base/json.hpp"
#include "platform/http.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view marketplace_path = "/api/v1/me/marketplace";
constexpr std::string_view shared_plugins_path = "/api/v1/me/shared-plugins";
constexpr std::chrono::seconds request_limit{30};

bool is_unauthorized(const http::Outcome& outcome) {
    return !outcome && outcome.error().kind == http::FailureKind::status && outcome.error().status == 401;
}

// The stored access token; an empty one is sent as it is and meets the server's 401.
Result<std::string> stored_access_token() {
    auto stored = TRY(account::keychain_get(account::access_token_key));
    if (!stored) return fail("未登录");
    return *stored;
}

http::Outcome post_shared_plugin(const std::string& url, std::string_view token, const std::string& body) {
    http::Request request{.method = "POST", .url = url, .bearer = std::string(token), .timeout = request_limit};
    http::set_json_body(request, body);
    return http::send(request);
}

// The body of a list reply; a body that could not be read fails with the client's own text.
Result<std::string> list_body(const std::string& url, http::Outcome outcome) {
    if (outcome) return std::move(outcome->body);
    if (outcome.error().kind == http::FailureKind::body_unreadable) return fail(outcome.error().message);
    return fail("共享列表请求失败: " + account::client_error_text(url, outcome.error()));
}

}  // namespace

std::expected<std::string, MarketplaceError> fetch_marketplace(std::string_view admin_base,
                                                               std::string_view access_token) {
    http::Request request{
        .url = account::admin_url(admin_base, marketplace_path),
        .headers = {{"X-Device-Id", account::device_id_get_or_create()}},
        .bearer = std::string(access_token),
        .timeout = request_limit,
    };
    auto outcome = http::send(request);
    if (outcome) return std::move(outcome->body);
    const auto& failure = outcome.error();
    if (failure.kind == http::FailureKind::status && failure.status == 401)
        return std::unexpected(MarketplaceUnauthorized{});
    if (failure.kind == http::FailureKind::body_unreadable)
        return std::unexpected("读取响应失败: " + failure.message);
    return std::unexpected("marketplace 请求失败: " + account::client_error_text(request.url, failure));
}

std::optional<std::string> fetch_curated_manifest(std::string_view admin_base, std::string_view access_token) {
    auto manifest = fetch_marketplace(admin_base, access_token);
    if (!manifest) return std::nullopt;
    return std::move(*manifest);
}

std::string shared_plugin_body(std::string_view name, std::string_view source,
                               const std::optional<std::string_view>& category) {
    json::Record body = json::Record::object();
    body["category"] = category ? json::Record(std::string(*category)) : json::Record(nullptr);
    body["name"] = std::string(name);
    body["source"] = std::string(source);
    return json::dump(body);
}

Result<void> share_plugin(std::string_view admin_base, std::string_view name, std::string_view source,
                          const std::optional<std::string_view>& category) {
    std::string token = TRY(stored_access_token());
    std::string url = account::admin_url(admin_base, shared_plugins_path);
    std::string body = shared_plugin_body(name, source, category);
    auto outcome = post_shared_plugin(url, token, body);
    if (is_unauthorized(outcome)) {
        std::string renewed = TRY(account::refresh_access(admin_base));
        outcome = post_shared_plugin(url, renewed, body);
    }
    if (!outcome) return fail("分享失败: " + account::client_error_text(url, outcome.error()));
    return {};
}

Result<std::string> list_shared_plugins(std::string_view admin_base) {
    std::string token = TRY(stored_access_token());
    std::string url = account::admin_url(admin_base, shared_plugins_path);
    auto outcome = account::authorized_get(url, token);
    if (is_unauthorized(outcome)) {
        std::string renewed = TRY(account::refresh_access(admin_base));
        outcome = account::authorized_get(url, renewed);
    }
    return list_body(url, std::move(outcome));
}

}  // namespace quarn::codex_config
