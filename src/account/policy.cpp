/*
 * Reads an organisation's policy from the server and answers what it forces on the user. Reading
 * is lenient throughout: a field that is missing, of the wrong type or outside the accepted values
 * stays unset, and a reply that cannot be used gives an empty PolicyEnforce. The decision
 * functions work on that cleaned struct, so they can test for presence alone. The variants that
 * take no token get it from the keychain and then go through the same fetch.
 */
#include "account/policy.hpp"

#include <array>
#include <chrono>

#include "account/admin_http.hpp"
#include "account/device_identity.hpp"
#include "account/keychain.hpp"
#include "platform/base/ascii.hpp"
#include "platform/base/json.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::account {
namespace {

constexpr std::string_view policy_path = "/api/v1/me/policy";
constexpr std::array<std::string_view, 5> reasoning_efforts = {"low", "medium", "high", "xhigh", "max"};
constexpr std::string_view forced_login_method = "email-magic-link";
constexpr int org_config_timeout_seconds = 20;

// Null for a parent that is not an object as well as for a missing key, so lookups can be chained
// without a type check at each step.
const json::Map* member(const json::Map& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> string_member(const json::Map& object, std::string_view key) {
    auto* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> bool_member(const json::Map& object, std::string_view key) {
    auto* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

// The string items of object.outer.inner; not an array reads as none.
std::vector<std::string> string_items(const json::Map& object, std::string_view outer, std::string_view inner) {
    std::vector<std::string> items;
    auto* parent = member(object, outer);
    auto* list = parent ? member(*parent, inner) : nullptr;
    if (!list || !list->is_array()) return items;
    for (const auto& item : *list)
        if (item.is_string()) items.push_back(item.get<std::string>());
    return items;
}

// Only a JSON integer of at least 1: fractions, strings and negatives are no cap.
std::optional<std::uint64_t> quota_cap(const json::Map& policy) {
    auto* value = member(policy, "quotaCapTokens");
    if (!value || !value->is_number_unsigned()) return std::nullopt;
    auto cap = value->get<std::uint64_t>();
    if (cap == 0) return std::nullopt;
    return cap;
}

PolicyEnforce read_fields(const json::Map& reply) {
    PolicyEnforce out;
    // An empty type stays unset; is_team_workspace would otherwise take it for a type other than
    // personal.
    if (auto type = string_member(reply, "workspace_type"); type && !type->empty()) out.workspace_type = type;
    auto* policy = member(reply, "policy");
    if (!policy || !policy->is_object()) return out;
    // The match is exact, so "high" is kept while "High" or an unknown level leaves the field
    // unset.
    if (auto effort = string_member(*policy, "reasoning_effort"))
        for (auto known : reasoning_efforts)
            if (*effort == known) out.reasoning_effort = effort;
    out.pause_auto_update = bool_member(*policy, "pause_auto_update");
    // A missing member compares unequal. Since no other method is stored,
    // policy_forces_org_channel needs to check only that login_method is set.
    if (string_member(*policy, "loginMethod") == forced_login_method)
        out.login_method = std::string(forced_login_method);
    out.disabled_plugins = string_items(*policy, "marketplace", "disabledPlugins");
    // Names are trimmed and blank ones dropped: " files " becomes "files" and "  " adds nothing.
    // The plugin list above is kept as sent.
    for (const auto& name : string_items(*policy, "mcp", "deny"))
        if (auto trimmed = unicode::trim(name); !trimmed.empty()) out.mcp_deny.emplace_back(trimmed);
    out.quota_cap_tokens = quota_cap(*policy);
    if (auto* features = member(*policy, "features")) out.personal_chatgpt = bool_member(*features, "personalChatgpt");
    return out;
}

std::optional<std::string> stored_access_token() {
    auto stored = keychain_get(access_token_key);
    if (!stored) return std::nullopt;
    return *stored;
}

}  // namespace

PolicyEnforce read_policy_enforce(std::string_view body, const std::optional<std::string>& workspace_id) {
    auto reply = json::parse(body);
    if (!reply || !reply->is_object()) return {};
    // A reply with no workspace_id, or one that is not a string, is refused like a wrong one. When
    // the caller gives no id, nothing is compared.
    if (workspace_id && string_member(*reply, "workspace_id") != *workspace_id) return {};
    return read_fields(*reply);
}

PolicyEnforce fetch_policy_enforce_timeout(std::string_view admin_base, std::string_view access_token,
                                           const std::optional<std::string>& workspace_id, int timeout_seconds) {
    http::Request request{.url = admin_url_for_workspace(admin_base, policy_path, workspace_id),
                          .headers = {{"Authorization", "Bearer " + std::string(access_token)},
                                      {"X-Device-Id", device_id_get_or_create()}},
                          .timeout = std::chrono::seconds(timeout_seconds)};
    auto outcome = http::send(request);
    // Every failure, a 401 included, ends as the empty policy, so a caller cannot tell it from a
    // policy that sets nothing.
    if (!outcome) return {};
    return read_policy_enforce(outcome->body, workspace_id);
}

bool policy_forces_org_channel(const PolicyEnforce& policy) {
    if (policy.login_method) return true;
    // A missing personal_chatgpt counts as false: an enterprise workspace is forced unless the
    // policy sends true. Without a login method, other workspace types are not forced, whatever
    // that flag says.
    return policy.workspace_type == "enterprise" && !policy.personal_chatgpt.value_or(false);
}

bool policy_overrides_chatgpt_timeout(std::string_view admin_base, const std::optional<std::string>& workspace_id,
                                      int timeout_seconds) {
    auto access = stored_access_token();
    // A keychain failure and a missing token look the same here, and no request is sent for
    // either.
    if (!access) return false;
    return policy_forces_org_channel(fetch_policy_enforce_timeout(admin_base, *access, workspace_id, timeout_seconds));
}

bool policy_enforces_org_config(std::string_view admin_base, const std::optional<std::string>& workspace_id) {
    return policy_overrides_chatgpt_timeout(admin_base, workspace_id, org_config_timeout_seconds);
}

bool chatgpt_login_enabled() {
    auto stored = keychain_get(chatgpt_login_mode_key);
    // A failed read or no stored value counts as off.
    return stored && *stored == "1";
}

bool is_team_workspace(const MeConfig& config, const PolicyEnforce& policy) {
    bool plan_team = false;
    if (config.workspace_plan) {
        auto plan = ascii_lower(*config.workspace_plan);
        plan_team = plan == "team" || plan == "enterprise";
    }
    // The plan decides only when the type is missing or personal: plan "Team" with type "personal"
    // gives true, plan "pro" with no type gives false. Any other type gives true without regard to
    // the plan.
    if (!policy.workspace_type || ascii_lower(*policy.workspace_type) == "personal") return plan_team;
    return true;
}

}  // namespace quarn::account
