/*
 * Fetches a user's gateway configuration over HTTP and turns the JSON body into a MeConfig,
 * stopping at the first field that is missing or of the wrong type. There are two ways in: one
 * takes the caller's token and hands back the raw body or a distinct 401 result, the other works
 * from the keychain, renews the token once and parses. Both build the same URL, and the helpers
 * keep the failure texts apart for requests, unreadable bodies and bad content.
 */
#include "account/me_config.hpp"

#include "account/admin_http.hpp"
#include "account/auth_session.hpp"
#include "account/json_fields.hpp"
#include "account/keychain.hpp"

namespace quarn::account {
namespace {

constexpr std::string_view config_path = "/api/v1/me/config";
constexpr int me_config_timeout_seconds = 15;

// One item that is not a string fails the whole list; an empty array is valid and gives an empty
// list.
Result<std::vector<std::string>> text_list(const json::Map& value, std::string_view key) {
    if (!value.is_array()) return fail(fields::wrong_type(key, "a list of strings"));
    std::vector<std::string> items;
    for (const auto& item : value) {
        if (!item.is_string()) return fail(fields::wrong_type(key, "a list of strings"));
        items.push_back(item.get<std::string>());
    }
    return items;
}

// A map may be missing, never null.
const json::Map* map_field(const json::Map& object, std::string_view key, Result<void>& status) {
    // Null comes back both for a missing key and for a wrong type; only the second sets status, so
    // the caller has to check status after using the pointer. Status must hold success on entry,
    // or a good map would be returned as null.
    auto found = object.find(key);
    if (found == object.end()) return nullptr;
    if (!found->is_object()) status = fail(fields::wrong_type(key, "a map"));
    return status ? &*found : nullptr;
}

Result<MeConfig> read_me_config(const json::Map& value) {
    TRY(fields::expect_object(value));
    // Initialisers run in order, so with both fields missing the error names token.
    MeConfig config{.token = TRY(fields::text(value, "token")), .base_url = TRY(fields::text(value, "base_url"))};
    auto models = value.find("models");
    if (models == value.end()) return fail(fields::missing("models"));
    config.models = TRY(text_list(*models, "models"));
    config.workspace_id = TRY(fields::optional_text(value, "workspace_id"));
    config.workspace_plan = TRY(fields::optional_text(value, "workspace_plan"));
    Result<void> status;
    if (auto* levels = map_field(value, "supported_reasoning_levels", status))
        for (const auto& [model, efforts] : levels->items())
            config.supported_reasoning_levels[model] = TRY(text_list(efforts, "supported_reasoning_levels"));
    // Tells a map of the wrong type from a missing one, and leaves status at success for the next
    // lookup.
    TRY(status);
    if (auto* defaults = map_field(value, "default_reasoning_effort", status))
        for (const auto& [model, effort] : defaults->items()) {
            if (!effort.is_string()) return fail(fields::wrong_type("default_reasoning_effort", "a string"));
            config.default_reasoning_effort[model] = effort.get<std::string>();
        }
    TRY(status);
    return config;
}

// The body of a successful answer, or the failure's text with `prefix` (a read failure has none).
Result<std::string> body_or(const http::Outcome& outcome, std::string_view url, std::string_view prefix) {
    if (outcome) return outcome->body;
    if (outcome.error().kind == http::FailureKind::body_unreadable) return fail(outcome.error().message);
    return fail(std::string(prefix) + client_error_text(url, outcome.error()));
}

// Only an answer with status 401 counts; a 401 whose body could not be read has another kind and
// leads to no refresh.
bool is_unauthorized(const http::Outcome& outcome) {
    return !outcome && outcome.error().kind == http::FailureKind::status && outcome.error().status == 401;
}

}  // namespace

Result<MeConfig> parse_me_config(std::string_view body) {
    return read_me_config(TRY(fields::parse_body(body, true)));
}

std::string me_config_url(std::string_view admin_base, const std::optional<std::string>& workspace_id) {
    return admin_url_for_workspace(admin_base, config_path, workspace_id);
}

std::expected<std::string, ConfigFetchError> fetch_config(std::string_view admin_base, std::string_view access_token,
                                                          const std::optional<std::string>& workspace_id) {
    http::Request request{.url = me_config_url(admin_base, workspace_id),
                          .headers = client_headers(access_token),
                          .timeout = std::chrono::seconds(30)};
    auto outcome = http::send(request);
    if (outcome) return outcome->body;
    const auto& failure = outcome.error();
    // Tested before the general failure so that the caller can renew its own token and ask again.
    if (failure.kind == http::FailureKind::status && failure.status == 401)
        return std::unexpected(ConfigUnauthorized{});
    if (failure.kind == http::FailureKind::body_unreadable)
        return std::unexpected(ConfigFailed{"读取响应失败: " + failure.message});
    return std::unexpected(ConfigFailed{"config 请求失败: " + client_error_text(request.url, failure)});
}

Result<MeConfig> fetch_me_config(std::string_view admin_base) {
    auto access = TRY(keychain_get(access_token_key));
    if (!access) return fail(std::string(not_signed_in));
    // A failed read of the workspace is treated as no workspace, while a failed read of the token
    // above ends the call.
    auto workspace = keychain_get(active_workspace_key);
    std::string url = me_config_url(admin_base, workspace ? *workspace : std::nullopt);
    constexpr std::string_view fetch_failed = "拉取配置失败: ";
    auto first = bearer_get(url, *access, me_config_timeout_seconds);
    std::string body;
    // The URL stays the same for the repeat; only the token changes. A second 401 goes through
    // body_or as an ordinary failure, so there is at most one refresh per call.
    if (is_unauthorized(first)) {
        auto renewed = TRY(refresh_access(admin_base));
        body = TRY(body_or(bearer_get(url, renewed, me_config_timeout_seconds), url, fetch_failed));
    } else {
        body = TRY(body_or(first, url, fetch_failed));
    }
    auto config = parse_me_config(body);
    if (!config) return fail("配置解析失败: " + config.error());
    return config;
}

}  // namespace quarn::account
