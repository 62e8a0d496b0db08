#include "account/byok_plan.hpp"

#include <string>

#include "platform/base/ascii.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view team_managed = "Team BYOK 由工作区管理员通过托管网关管理，成员端不能修改本地配置";
constexpr std::string_view plan_unavailable = "BYOK workspace plan 不可用，请先同步工作区权限";
constexpr std::string_view not_confirmed =
    "BYOK workspace plan has not been confirmed by the server; sync workspace permissions first";
constexpr std::string_view team_disabled =
    "Team workspace BYOK is managed by the administrator gateway; member-side local configuration is disabled";
constexpr std::string_view mismatch =
    "BYOK workspace plan does not match the active workspace; sync workspace permissions first";
constexpr std::string_view lock_poisoned = "BYOK workspace plan lock poisoned";

std::string normalised(std::string_view text) { return ascii_lower(unicode::trim(text)); }

}  // namespace

Result<WorkspaceByokPlan> parse_local_byok_plan(std::string_view plan) {
    std::string text = normalised(plan);
    if (text == "basic") return WorkspaceByokPlan::basic;
    if (text == "pro") return WorkspaceByokPlan::pro;
    if (text == "team" || text == "enterprise") return fail(std::string(team_managed));
    return fail(std::string(plan_unavailable));
}

Result<WorkspaceByokPlan> authorize_local_byok_plan(std::string_view plan) {
    WorkspaceByokPlan requested = TRY(parse_local_byok_plan(plan));
    std::optional<WorkspaceByokPlan> active = *TRY(ACTIVE_BYOK_PLAN.lock_or(std::string(lock_poisoned)));
    if (!active) return fail(std::string(not_confirmed));
    if (*active == WorkspaceByokPlan::team) return fail(std::string(team_disabled));
    if (*active != requested) return fail(std::string(mismatch));
    return requested;
}

void clear_active_byok_plan() {
    BYOK_CHANNEL_IN_FORCE.store(false);
    auto locked = ACTIVE_BYOK_PLAN.lock();
    if (!locked.poisoned) *locked.guard = std::nullopt;
}

}  // namespace quarn::codex_config
