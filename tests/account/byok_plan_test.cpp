#include "account/byok_plan.hpp"

#include <gmock/gmock.h>

#include "support/poison.hpp"


using namespace quarn;
using codex_config::WorkspaceByokPlan;

TEST(ByokPlan, ParseNormalisesAndRefusesTeamPlans) {
    EXPECT_EQ(*codex_config::parse_local_byok_plan(" BASIC\u3000"), WorkspaceByokPlan::basic);
    EXPECT_EQ(*codex_config::parse_local_byok_plan("Pro"), WorkspaceByokPlan::pro);
    for (auto team : {"team", " Enterprise "})
        EXPECT_EQ(codex_config::parse_local_byok_plan(team).error(),
                  "Team BYOK 由工作区管理员通过托管网关管理，成员端不能修改本地配置");
    for (auto other : {"", "plus", "pro!"})
        EXPECT_EQ(codex_config::parse_local_byok_plan(other).error(), "BYOK workspace plan 不可用，请先同步工作区权限");
}

TEST(ByokPlan, AuthorizeComparesWithTheConfirmedPlan) {
    struct Case {
        std::optional<WorkspaceByokPlan> active;
        const char* requested;
        const char* error;  // null: allowed
    };
    const Case cases[] = {
        {std::nullopt, "basic",
         "BYOK workspace plan has not been confirmed by the server; sync workspace permissions first"},
        {WorkspaceByokPlan::team, "pro",
         "Team workspace BYOK is managed by the administrator gateway; member-side local configuration is disabled"},
        {WorkspaceByokPlan::basic, "basic", nullptr},
        {WorkspaceByokPlan::basic, "pro",
         "BYOK workspace plan does not match the active workspace; sync workspace permissions first"},
        {WorkspaceByokPlan::pro, "pro", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        *codex_config::ACTIVE_BYOK_PLAN.lock().guard = c.active;
        auto result = codex_config::authorize_local_byok_plan(c.requested);
        if (c.error)
            EXPECT_EQ(result.error(), c.error);
        else
            EXPECT_TRUE(result);
    }
    codex_config::clear_active_byok_plan();
    EXPECT_FALSE(codex_config::ACTIVE_BYOK_PLAN.lock().guard->has_value());
}

TEST(ByokPlan, PoisonedLock) {
    *codex_config::ACTIVE_BYOK_PLAN.lock().guard = WorkspaceByokPlan::pro;
    testkit::poison(codex_config::ACTIVE_BYOK_PLAN);
    EXPECT_EQ(codex_config::authorize_local_byok_plan("pro").error(), "BYOK workspace plan lock poisoned");
    codex_config::clear_active_byok_plan();  // silently does nothing
    EXPECT_EQ(*codex_config::ACTIVE_BYOK_PLAN.lock().guard, WorkspaceByokPlan::pro);
}
