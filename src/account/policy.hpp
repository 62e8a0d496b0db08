// policy.hpp — the organisation policy of a workspace and what it forces.
// A fetch never fails: a failed request, a reply that is not JSON or a reply for another workspace is
// the empty policy, which forces nothing, caps nothing and denies nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/me_config.hpp"

namespace quarn::account {

struct PolicyEnforce {
    std::optional<std::string> workspace_type{};
    std::optional<std::string> reasoning_effort{};
    std::optional<bool> pause_auto_update{};
    std::optional<std::string> login_method{};
    std::vector<std::string> disabled_plugins{};
    std::vector<std::string> mcp_deny{};
    std::optional<std::uint64_t> quota_cap_tokens{};
    std::optional<bool> personal_chatgpt{};

    bool operator==(const PolicyEnforce&) const = default;
};

// The policy of a reply body; with a workspace id the reply must echo it as "workspace_id".
PolicyEnforce read_policy_enforce(std::string_view body, const std::optional<std::string>& workspace_id);

// GET {base}/api/v1/me/policy with the bearer and the device id, no refresh, no retry.
PolicyEnforce fetch_policy_enforce_timeout(std::string_view admin_base, std::string_view access_token,
                                           const std::optional<std::string>& workspace_id, int timeout_seconds);

// Whether the policy keeps the user on the organisation channel: a login method, or an enterprise
// workspace without personal ChatGPT.
bool policy_forces_org_channel(const PolicyEnforce& policy);

// The forcing test for the stored session; false without a stored access token.
bool policy_overrides_chatgpt_timeout(std::string_view admin_base, const std::optional<std::string>& workspace_id,
                                      int timeout_seconds);
bool policy_enforces_org_config(std::string_view admin_base, const std::optional<std::string>& workspace_id);

// The stored ChatGPT login mode is exactly "1".
bool chatgpt_login_enabled();

// The plan says team or enterprise, or the policy names a workspace type other than personal.
bool is_team_workspace(const MeConfig& config, const PolicyEnforce& policy);

}  // namespace quarn::account
