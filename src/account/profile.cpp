/*
 * Talks to the signed-in user's server endpoints: it fetches the profile, obtains a console login
 * link and selects a workspace. Each call reads the access token from the keychain, sends its
 * request and, on a 401, renews the token and repeats once. The profile call can also drop a
 * stored workspace that the server refuses. Console links are checked for scheme and host before
 * they are returned, and workspace ids are checked before anything is sent.
 */
#include "account/profile.hpp"

#include "account/admin_http.hpp"
#include "account/auth_session.hpp"
#include "account/json_fields.hpp"
#include "account/keychain.hpp"
#include "account/me_config.hpp"
#include "fixtures/models_interaction.hpp"
#include "platform/base/ascii.hpp"
#include "platform/base/json.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::account {
namespace {

constexpr std::string_view profile_path = "/api/v1/me";
constexpr std::string_view console_path = "/api/v1/me/console-auth-code";
constexpr int profile_timeout_seconds = 30;
constexpr int console_timeout_seconds = 15;
constexpr std::string_view profile_not_signed_in = "未登录";
constexpr std::string_view profile_failed = "profile 请求失败: ";
constexpr std::string_view console_failed = "生成 console 登录链接失败: ";
constexpr std::string_view console_unreadable = "读取 console 登录链接失败: ";
constexpr std::string_view console_unparsable = "解析 console 登录链接失败: ";
constexpr std::string_view console_empty = "console 登录链接为空";
constexpr std::string_view console_unsafe = "console 登录链接不安全：只接受 https 或本机 http 地址";
constexpr std::string_view select_path = "/api/v1/me/workspace/select";
constexpr std::string_view invalid_workspace = "工作区 id 无效";
constexpr std::string_view select_failed = "选择工作区失败";
constexpr std::string_view fixture_email = "models-acceptance@example.com";

// Has the shape of a profile body, so callers handle it like a server's answer.
std::string fixture_profile() {
    json::Map profile{{"billing",
                       {{"balance_micros", 1000000},
                        {"plan", "pro"},
                        {"subscription_quota_micros", 1000000},
                        {"subscription_used_micros", 0},
                        {"wallet_micros", 1000000}}},
                      {"email", fixture_email},
                      {"models", json::Map::array({"gpt-5.6-terra", "gpt-5.6-sol"})},
                      {"plan", "pro"},
                      {"workspace",
                       {{"id", "models-acceptance-workspace"},
                        {"kind", "personal"},
                        {"name", "Models acceptance fixture"},
                        {"role", "admin"}}}};
    return json::dump(profile);
}

// Matches only failures of the status kind. An answer whose body could not be read does not match,
// even if its status is the same.
bool has_status(const http::Outcome& outcome, long status) {
    return !outcome && outcome.error().kind == http::FailureKind::status && outcome.error().status == status;
}

// The body, or the read error alone, or the request's failure after `prefix`.
Result<std::string> profile_body(const http::Outcome& outcome, std::string_view url) {
    if (outcome) return outcome->body;
    if (outcome.error().kind == http::FailureKind::body_unreadable) return fail(outcome.error().message);
    return fail(std::string(profile_failed) + client_error_text(url, outcome.error()));
}

// Any failure of the last request is a profile failure, a 403 included.
Result<std::string> refreshed_profile(std::string_view admin_base, const std::string& url) {
    auto renewed = TRY(refresh_access(admin_base));
    return profile_body(bearer_get(url, renewed, profile_timeout_seconds), url);
}

// Shared by the console link and the workspace selection, so a change to console_timeout_seconds
// affects both.
http::Outcome json_post(const std::string& url, std::string_view access_token, const std::string& body) {
    http::Request request{.method = "POST",
                          .url = url,
                          .bearer = std::string(access_token),
                          .timeout = std::chrono::seconds(console_timeout_seconds)};
    http::set_json_body(request, body);
    return http::send(request);
}

// The authority's host of an http(s) URL, brackets of an IPv6 literal kept.
std::string_view url_host(std::string_view url, std::size_t authority) {
    // The authority ends at the first slash, question mark or hash, or at the end of the text, so
    // an @ or colon in the path or query cannot be taken for part of the host.
    auto end = url.find_first_of("/?#", authority);
    auto hostport = url.substr(authority, end == std::string_view::npos ? std::string_view::npos : end - authority);
    // Everything up to the last @ is user information: user@host:80 leaves host:80. Without this
    // cut, the part before it could pass for the host.
    if (auto at = hostport.rfind('@'); at != std::string_view::npos) hostport = hostport.substr(at + 1);
    // Handled before the port is cut, since an IPv6 literal has colons of its own: [::1]:8080
    // gives [::1]. With no closing bracket the whole rest is returned.
    if (hostport.starts_with('[')) {
        auto close = hostport.find(']');
        return close == std::string_view::npos ? hostport : hostport.substr(0, close + 1);
    }
    return hostport.substr(0, hostport.find(':'));
}

bool safe_console_link(std::string_view url) {
    // The lowered copy serves only the scheme test, so HTTPS in capitals is accepted too. Lowering
    // ASCII keeps the length, so the offsets 8 and 7, the lengths of the two prefixes, also fit
    // the original text.
    std::string lower = ascii_lower(url);
    // Any host will do for https as long as there is one; plain http is accepted for loopback
    // hosts alone.
    if (lower.starts_with("https://")) return !url_host(url, 8).empty();
    if (lower.starts_with("http://")) return http::is_loopback_host(url_host(url, 7));
    return false;
}

Result<std::string> link_field(std::string_view body) {
    auto parsed = TRY(fields::parse_body(body, true));
    TRY(fields::expect_object(parsed));
    return fields::text(parsed, "url");
}

Result<std::string> read_console_link(const http::Outcome& outcome) {
    // Callers report other failures first, so what arrives here as a failure is an answer whose
    // body could not be read.
    if (!outcome) return fail(std::string(console_unreadable) + outcome.error().message);
    auto url = link_field(outcome->body);
    if (!url) return fail(std::string(console_unparsable) + url.error());
    if (url->empty()) return fail(std::string(console_empty));
    // The message leaves the link out.
    if (!safe_console_link(*url)) return fail(std::string(console_unsafe));
    return url;
}

// Checks the characters only, not length or grouping: "12ab-CD" passes, while "12g" and an empty
// id do not.
bool workspace_id_form(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id)
        if (!(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// A read failure of a successful answer is ignored: the choice was taken.
bool select_taken(const http::Outcome& outcome) {
    return outcome || (outcome.error().kind == http::FailureKind::body_unreadable && outcome.error().status < 400);
}

}  // namespace

std::string me_profile_url(std::string_view admin_base, const std::optional<std::string>& workspace_id) {
    return admin_url_for_workspace(admin_base, profile_path, workspace_id);
}

Result<std::string> me_profile_blocking(std::string_view admin_base) {
    // Comes before the keychain is touched, so the fixture works with no stored session.
    if (history::models_interaction_acceptance_mode()) return fixture_profile();
    auto access = TRY(keychain_get(access_token_key));
    if (!access) return fail(std::string(profile_not_signed_in));
    // A failed read counts as no workspace, and the profile is then asked for without one.
    auto stored = keychain_get(active_workspace_key);
    std::optional<std::string> workspace = stored ? *stored : std::nullopt;
    std::string url = me_profile_url(admin_base, workspace);
    auto first = bearer_get(url, *access, profile_timeout_seconds);
    // A 403 with a workspace in the URL is taken as a refusal of that workspace: the stored choice
    // is deleted and the profile asked for without it. With no workspace there is nothing to drop,
    // and the 403 is reported as a failure.
    if (has_status(first, 403) && workspace) {
        (void)keychain_delete(active_workspace_key);
        std::string bare = me_profile_url(admin_base, std::nullopt);
        auto second = bearer_get(bare, *access, profile_timeout_seconds);
        // The token may have expired as well; the repeat then uses the bare URL, so the refused
        // workspace is not sent again.
        if (has_status(second, 401)) return refreshed_profile(admin_base, bare);
        return profile_body(second, bare);
    }
    if (has_status(first, 401)) return refreshed_profile(admin_base, url);
    return profile_body(first, url);
}

Result<std::string> console_auth_url(std::string_view admin_base, std::string_view next) {
    auto access = TRY(keychain_get(access_token_key));
    if (!access) return fail(std::string(not_signed_in));
    std::string url = admin_url(admin_base, console_path);
    std::string body = json::dump(json::Map{{"next", std::string(next)}});
    auto first = json_post(url, *access, body);
    if (has_status(first, 401)) {
        auto renewed = TRY(refresh_access(admin_base));
        auto repeat = json_post(url, renewed, body);
        // An unreadable body passes through to read_console_link, which has its own text for it;
        // other failures get the request's text here.
        if (!repeat && repeat.error().kind != http::FailureKind::body_unreadable)
            return fail(std::string(console_failed) + client_error_text(url, repeat.error()));
        return read_console_link(repeat);
    }
    if (!first && first.error().kind != http::FailureKind::body_unreadable)
        return fail(std::string(console_failed) + client_error_text(url, first.error()));
    return read_console_link(first);
}

Result<void> select_workspace(std::string_view admin_base, std::string_view workspace_id, bool remember) {
    // Trimmed before the check, and the trimmed id is the one sent, so surrounding spaces do no
    // harm. The chosen id is not written to active_workspace_key here; success tells the caller
    // only that the server took it.
    auto id = unicode::trim(workspace_id);
    if (!workspace_id_form(id)) return fail(std::string(invalid_workspace));
    auto access = TRY(keychain_get(access_token_key));
    if (!access) return fail(std::string(not_signed_in));
    std::string url = admin_url(admin_base, select_path);
    std::string body = json::dump(json::Map{{"remember", remember}, {"workspaceId", std::string(id)}});
    auto first = json_post(url, *access, body);
    if (select_taken(first)) return {};
    const auto& failure = first.error();
    // Only a 401 leads to a second request. Its failure text says that it came after the refresh.
    if (failure.kind == http::FailureKind::status && failure.status == 401) {
        auto renewed = TRY(refresh_access(admin_base));
        auto repeat = json_post(url, renewed, body);
        if (select_taken(repeat)) return {};
        return fail(std::string(select_failed) + "（refresh 后）: " + client_error_text(url, repeat.error()));
    }
    // Failures other than these two kinds are described by client_error_text; the rest are
    // reported by their HTTP status.
    if (failure.kind != http::FailureKind::status && failure.kind != http::FailureKind::body_unreadable)
        return fail(std::string(select_failed) + ": " + client_error_text(url, failure));
    std::string status = "（HTTP " + std::to_string(failure.status) + "）";
    // An error answer whose body cannot be read counts as empty.
    if (failure.kind != http::FailureKind::status || failure.body.empty())
        return fail(std::string(select_failed) + status);
    // The server's text is appended unchanged: status 409 with body "busy" ends in （HTTP
    // 409）：busy.
    return fail(std::string(select_failed) + status + "：" + failure.body);
}

}  // namespace quarn::account
