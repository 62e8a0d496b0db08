#include "account/workspace_byok.hpp"

#include "account/byok_plan.hpp"
#include "account/keychain.hpp"
#include "platform/base/ascii.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::account {
namespace {

std::optional<codex_config::WorkspaceByokPlan> confirmed_plan(const MeConfig& config, const PolicyEnforce& policy) {
    using codex_config::WorkspaceByokPlan;
    if (is_team_workspace(config, policy)) return WorkspaceByokPlan::team;
    if (!config.workspace_plan) return std::nullopt;
    auto plan = ascii_lower(unicode::trim(*config.workspace_plan));
    if (plan == "pro") return WorkspaceByokPlan::pro;
    if (plan == "basic") return WorkspaceByokPlan::basic;
    return std::nullopt;
}

}  // namespace

void remember_workspace_byok_plan(const MeConfig& config, const PolicyEnforce& policy) {
    auto plan = confirmed_plan(config, policy);
    auto locked = codex_config::ACTIVE_BYOK_PLAN.lock();
    if (!locked.poisoned) *locked.guard = plan;
}

Result<void> clear_team_local_byok(const MeConfig& config, const PolicyEnforce& policy) {
    if (!is_team_workspace(config, policy)) return {};
    return keychain_delete(byok_channels_key);
}

}  // namespace quarn::account
