#include "account/quota.hpp"

#include <array>
#include <optional>

#include "account/admin_http.hpp"
#include "account/auth_session.hpp"
#include "account/keychain.hpp"
#include "account/policy.hpp"
#include "account/workspace_selection.hpp"
#include "platform/base/json.hpp"

namespace quarn::account {
namespace {

constexpr std::string_view usage_path = "/api/v1/me/usage";
constexpr int quota_policy_timeout_seconds = 20;
constexpr std::array<std::string_view, 3> counters = {"usedTokens", "usedCostMicros", "usedCostTodayMicros"};
constexpr std::array<std::string_view, 2> limits = {"dailyCostLimitMicros", "seatMonthlyCostLimitMicros"};

std::string short_report() {
    return json::dump(json::Map{{"capTokens", nullptr}, {"usedTokens", 0}});
}

// The usage reply, or null when there is none.
json::Map usage_reply(std::string_view admin_base, const std::string& access_token) {
    std::string url = admin_url(admin_base, usage_path);
    auto outcome = authorized_get(url, access_token);
    if (!outcome && outcome.error().kind == http::FailureKind::status && outcome.error().status == 401) {
        auto renewed = refresh_access(admin_base);
        if (!renewed) return nullptr;
        outcome = authorized_get(url, *renewed);
    }
    if (!outcome) return nullptr;
    auto parsed = json::parse(outcome->body);
    return parsed ? std::move(*parsed) : json::Map(nullptr);
}

// Only a non-negative JSON integer counts.
std::optional<std::uint64_t> counter(const json::Map& usage, std::string_view key) {
    if (!usage.is_object()) return std::nullopt;
    auto found = usage.find(key);
    if (found == usage.end() || !found->is_number_unsigned()) return std::nullopt;
    return found->get<std::uint64_t>();
}

}  // namespace

std::string run_org_quota_status(std::string_view admin_base) {
    auto snapshot = workspace_selection_snapshot();
    if (!snapshot) return short_report();
    auto stored = keychain_get(access_token_key);
    if (!stored || !*stored) return short_report();
    const std::string& access = **stored;
    auto policy =
        fetch_policy_enforce_timeout(admin_base, access, snapshot->workspace_id, quota_policy_timeout_seconds);
    auto usage = usage_reply(admin_base, access);
    json::Map report{{"capTokens", json::or_null<json::Map>(policy.quota_cap_tokens)}};
    for (auto key : counters) report[std::string(key)] = counter(usage, key).value_or(0);
    for (auto key : limits) report[std::string(key)] = json::or_null<json::Map>(counter(usage, key));
    return json::dump(report);
}

}  // namespace quarn::account
