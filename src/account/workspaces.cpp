#include "account/workspaces.hpp"

#include "account/admin_http.hpp"
#include "account/auth_session.hpp"
#include "account/json_fields.hpp"
#include "account/keychain.hpp"
#include "account/me_config.hpp"
#include "fixtures/models_interaction.hpp"

namespace quarn::account {
namespace {

constexpr std::string_view workspaces_path = "/api/v1/me/workspaces";
constexpr std::string_view list_failed = "拉取 workspaces 失败: ";
constexpr int list_timeout_seconds = 15;
constexpr std::string_view fixture_workspace = "models-acceptance-workspace";

WorkspaceList fixture_list() {
    return {.active_workspace_id = std::string(fixture_workspace),
            .workspaces = {{.id = std::string(fixture_workspace),
                            .name = "Models acceptance fixture",
                            .type = "personal",
                            .role = "admin",
                            .is_active = true}},
            .workspace_pick_remembered = false,
            .last_workspace_id = std::string(fixture_workspace)};
}

Result<WorkspaceItem> read_item(const json::Map& value) {
    TRY(fields::expect_object(value));
    return WorkspaceItem{.id = TRY(fields::text(value, "id")),
                         .name = TRY(fields::text(value, "name")),
                         .type = TRY(fields::text(value, "type")),
                         .role = TRY(fields::text(value, "role")),
                         .is_active = TRY(fields::boolean(value, "is_active"))};
}

Result<WorkspaceList> read_list(const json::Map& value) {
    TRY(fields::expect_object(value));
    WorkspaceList list{.active_workspace_id = TRY(fields::optional_text(value, "active_workspace_id")),
                       .last_workspace_id = TRY(fields::optional_text(value, "last_workspace_id"))};
    if (auto items = value.find("workspaces"); items != value.end()) {
        if (!items->is_array()) return fail(fields::wrong_type("workspaces", "a list"));
        for (const auto& item : *items) list.workspaces.push_back(TRY(read_item(item)));
    }
    if (value.contains("workspace_pick_remembered"))
        list.workspace_pick_remembered = TRY(fields::boolean(value, "workspace_pick_remembered"));
    return list;
}

Result<std::string> body_or_fail(const http::Outcome& outcome, std::string_view url) {
    if (outcome) return outcome->body;
    if (outcome.error().kind == http::FailureKind::body_unreadable) return fail(outcome.error().message);
    return fail(std::string(list_failed) + client_error_text(url, outcome.error()));
}

}  // namespace

json::Map WorkspaceList::to_json() const {
    json::Map items = json::Map::array();
    for (const auto& item : workspaces)
        items.push_back({{"id", item.id},
                         {"name", item.name},
                         {"type", item.type},
                         {"role", item.role},
                         {"is_active", item.is_active}});
    return {{"active_workspace_id", json::or_null<json::Map>(active_workspace_id)},
            {"workspaces", std::move(items)},
            {"workspace_pick_remembered", workspace_pick_remembered},
            {"last_workspace_id", json::or_null<json::Map>(last_workspace_id)}};
}

Result<WorkspaceList> parse_workspace_list(std::string_view body) {
    return read_list(TRY(fields::parse_body(body, true)));
}

Result<WorkspaceList> list_workspaces_blocking(std::string_view admin_base) {
    if (history::models_interaction_acceptance_mode()) return fixture_list();
    auto access = TRY(keychain_get(access_token_key));
    if (!access) return fail(std::string(not_signed_in));
    std::string base = admin_url(admin_base, "");
    std::string url = admin_url(base, workspaces_path);
    auto first = bearer_get(url, *access, list_timeout_seconds);
    std::string body;
    if (!first && first.error().kind == http::FailureKind::status && first.error().status == 401) {
        auto renewed = TRY(refresh_access(base));
        body = TRY(body_or_fail(bearer_get(url, renewed, list_timeout_seconds), url));
    } else {
        body = TRY(body_or_fail(first, url));
    }
    auto list = parse_workspace_list(body);
    if (!list) return fail("workspaces 解析失败: " + list.error());
    return list;
}

}  // namespace quarn::account
