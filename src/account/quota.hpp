// quota.hpp — the organisation quota report of the usage view.
#pragma once

#include <string>
#include <string_view>

namespace quarn::account {

// The report's compact JSON text: the policy's token cap and the user's usage counters. Never fails:
// whatever cannot be obtained takes its default.
std::string run_org_quota_status(std::string_view admin_base);

}  // namespace quarn::account
