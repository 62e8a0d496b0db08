// workspaces.hpp — the workspaces the admin server offers the signed-in user.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::account {

struct WorkspaceItem {
    std::string id{};
    std::string name{};
    std::string type{};
    std::string role{};
    bool is_active = false;
};

struct WorkspaceList {
    std::optional<std::string> active_workspace_id{};
    std::vector<WorkspaceItem> workspaces{};
    bool workspace_pick_remembered = false;
    std::optional<std::string> last_workspace_id{};

    // A generic map: the page receives the keys sorted.
    json::Map to_json() const;
};

// Refuses a duplicate key and an item without one of its five keys; unknown keys are skipped.
[[nodiscard]] Result<WorkspaceList> parse_workspace_list(std::string_view body);

// The fixture list in the models-interaction mode (no token, no request); else GET
// {base}/api/v1/me/workspaces with the bearer and 15 s, refreshed and repeated once on 401.
[[nodiscard]] Result<WorkspaceList> list_workspaces_blocking(std::string_view admin_base);

}  // namespace quarn::account
