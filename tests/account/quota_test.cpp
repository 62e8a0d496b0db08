/*
 * Checks the quota report that org_quota_status sends to the page as an event. With a session the
 * report joins two answers of the fake admin server: the policy supplies the cap and the usage
 * endpoint supplies the counters and limits. A usage answer that fails or cannot be read does not
 * become an error but leaves defaults in the report. Tests therefore queue replies for both paths
 * before calling report(), then compare the text and the recorded requests.
 */
#include "account/quota.hpp"

#include <gmock/gmock.h>

#include "account/commands.hpp"
#include "platform/thread.hpp"

#include "admin_kit.hpp"

using namespace quarn;
using testkit::refresh_path;
using testkit::Reply;

namespace {

constexpr const char* usage_path = "/api/v1/me/usage";
constexpr const char* policy_path = "/api/v1/me/policy";

struct QuotaWorld : testkit::CommandWorld {
    QuotaWorld() { admin.on("POST", refresh_path, Reply::json(R"({"access":"at-2","refresh":"rt-2"})")); }
    // The report text the event carries.
    std::string report(const std::string& base) {
        std::size_t before = page->emitted().size();
        auto answer =
            shell::dispatch(handlers, "org_quota_status", shell::CallBody::from_json({{"adminUrl", base}}), page);
        EXPECT_EQ(answer.json, "null");
        EXPECT_TRUE(page->wait_for_emits(before + 1));
        auto event = page->emitted().at(before);
        EXPECT_EQ(event.event, "org-quota-status");
        // The payload is a JSON string whose content is again JSON. Parsing removes the outer
        // layer, so callers compare the inner report; any other payload records a failure and
        // yields an empty text.
        auto text = json::parse(event.payload);
        EXPECT_TRUE(text && text->is_string()) << event.payload;
        return text && text->is_string() ? text->get<std::string>() : "";
    }
};

// What remains when the cap is known but no usage field could be used: counters fall back to 0 and
// limits to null.
const std::string defaults_with_cap =
    R"({"capTokens":5000,"dailyCostLimitMicros":null,"seatMonthlyCostLimitMicros":null,"usedCostMicros":0,)"
    R"("usedCostTodayMicros":0,"usedTokens":0})";

}  // namespace

TEST(OrgQuota, ReportsCapAndUsageWithDefaults) {
    struct Case {
        const char* name;
        std::vector<Reply> usage;
        std::string report;
        std::size_t refreshes;
    };
    // Fields are judged one by one. In the exponent row 1e3 and "5" are dropped while
    // usedCostTodayMicros keeps its 4. The largest unsigned 64-bit value, 18446744073709551615,
    // must come through exactly, which a detour through a double would spoil. A body sent with
    // status 500 is ignored even though it is readable, and a second 401 does not start a second
    // refresh.
    const std::vector<Case> cases = {
        {"full",
         {Reply::json(R"({"usedTokens":7,"usedCostMicros":18446744073709551615,"usedCostTodayMicros":0,)"
                      R"("dailyCostLimitMicros":9,"seatMonthlyCostLimitMicros":10,"other":"x"})")},
         R"({"capTokens":5000,"dailyCostLimitMicros":9,"seatMonthlyCostLimitMicros":10,)"
         R"("usedCostMicros":18446744073709551615,"usedCostTodayMicros":0,"usedTokens":7})",
         0},
        {"fraction and negative", {Reply::json(R"({"usedTokens":12.5,"usedCostMicros":-3})")}, defaults_with_cap, 0},
        {"exponent and text",
         {Reply::json(R"({"usedTokens":1e3,"dailyCostLimitMicros":"5","usedCostTodayMicros":4})")},
         R"({"capTokens":5000,"dailyCostLimitMicros":null,"seatMonthlyCostLimitMicros":null,"usedCostMicros":0,)"
         R"("usedCostTodayMicros":4,"usedTokens":0})",
         0},
        {"not an object", {Reply::json("[1,2]")}, defaults_with_cap, 0},
        {"not json", {Reply::text("busy")}, defaults_with_cap, 0},
        {"500", {Reply::json(R"({"usedTokens":3})", 500)}, defaults_with_cap, 0},
        {"401 then usage",
         {Reply::json("{}", 401), Reply::json(R"({"usedTokens":3})")},
         R"({"capTokens":5000,"dailyCostLimitMicros":null,"seatMonthlyCostLimitMicros":null,"usedCostMicros":0,)"
         R"("usedCostTodayMicros":0,"usedTokens":3})",
         1},
        {"401 twice", {Reply::json("{}", 401), Reply::json("{}", 401)}, defaults_with_cap, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuotaWorld w;
        w.sign_in("at-1", "rt-1");
        w.admin.on("GET", policy_path, Reply::json(R"({"policy":{"quotaCapTokens":5000}})"));
        for (const auto& reply : c.usage) w.admin.on("GET", usage_path, reply);
        EXPECT_EQ(w.report(w.admin.origin() + "/"), c.report);
        EXPECT_EQ(w.admin.requests_to(refresh_path).size(), c.refreshes);
        // The usage request carries no query, unlike the policy request once a workspace is
        // selected.
        for (const auto& request : w.admin.requests_to(usage_path)) EXPECT_EQ(request.query, "");
    }
}

// Without a session the report has just two keys, and the server is not contacted at all.
TEST(OrgQuota, ShortReportWithoutSessionOrSelection) {
    QuotaWorld signed_out;
    EXPECT_EQ(signed_out.report(signed_out.admin.origin()), R"({"capTokens":null,"usedTokens":0})");
    EXPECT_TRUE(signed_out.admin.requests().empty());
}

TEST(OrgQuota, PolicyForTheSelectedWorkspace) {
    QuotaWorld w;
    w.sign_in("at-1", "rt-1");
    (void)w.store->set("active_workspace", "ab");
    w.admin.on("GET", usage_path, Reply::json("{}"));
    // A policy for another workspace is ignored, so no cap.
    w.admin.on("GET", policy_path, Reply::json(R"({"workspace_id":"cd","policy":{"quotaCapTokens":5}})"));
    // Only the start matters here, since the cap is the first key and the usage part holds mere
    // defaults.
    EXPECT_THAT(w.report(w.admin.origin()), ::testing::StartsWith(R"({"capTokens":null,)"));
    EXPECT_EQ(w.admin.requests_to(policy_path).back().query, "workspace=ab");
}
