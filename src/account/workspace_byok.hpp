// workspace_byok.hpp — what a fetched configuration and policy say about bring-your-own-key.
// Here rather than beside the plan itself because they read the account's records.
#pragma once

#include "account/me_config.hpp"
#include "account/policy.hpp"
#include "platform/base/result.hpp"

namespace quarn::account {

// Replaces the active plan: team for a team workspace, else basic or pro from the trimmed plan, else
// none. A poisoned plan lock leaves it unchanged, silently.
void remember_workspace_byok_plan(const MeConfig& config, const PolicyEnforce& policy);

// Deletes the member's stored channels of a team workspace (a missing item counts as deleted); does
// nothing elsewhere.
[[nodiscard]] Result<void> clear_team_local_byok(const MeConfig& config, const PolicyEnforce& policy);

}  // namespace quarn::account
