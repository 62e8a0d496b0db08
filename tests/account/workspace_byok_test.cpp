/*
 * Checks how a workspace's plan and type decide which BYOK plan is remembered in ACTIVE_BYOK_PLAN
 * and whether locally stored channels are removed. One table serves both questions: the first test
 * compares the remembered plan, the second expects the channels to go exactly where that plan is
 * team. ACTIVE_BYOK_PLAN is shared by the tests, so each one that reads it sets a starting value
 * first.
 */
#include "account/workspace_byok.hpp"

#include <gmock/gmock.h>

#include "account/byok_plan.hpp"

#include "account_kit.hpp"

using namespace quarn;
using account::PolicyEnforce;
using codex_config::WorkspaceByokPlan;

namespace {

struct Case {
    const char* name;
    std::optional<std::string> plan, type;
    std::optional<WorkspaceByokPlan> remembered;
};

// Plan and type are read together, ignoring case and, as " BASIC " shows, outer blanks. A business
// type turns pro into team, while a personal type cancels a team plan and leaves nothing
// remembered.
const Case plan_cases[] = {
    {"Team", "Team", std::nullopt, WorkspaceByokPlan::team},
    {"Enterprise", "Enterprise", std::nullopt, WorkspaceByokPlan::team},
    {"pro with Personal", "pro", "Personal", WorkspaceByokPlan::pro},
    {"padded basic", " BASIC ", std::nullopt, WorkspaceByokPlan::basic},
    {"padded team with personal", " team ", "personal", std::nullopt},
    {"no plan, business", std::nullopt, "business", WorkspaceByokPlan::team},
    {"pro in a business workspace", "pro", "business", WorkspaceByokPlan::team},
    {"no plan, no type", std::nullopt, std::nullopt, std::nullopt},
    {"unknown plan", "free", std::nullopt, std::nullopt},
};

// Returns a copy, so the lock is released before the caller compares.
std::optional<WorkspaceByokPlan> active_plan() {
    return *codex_config::ACTIVE_BYOK_PLAN.lock().guard;
}

}  // namespace

TEST(WorkspaceByok, RememberedPlanReplacesTheActiveOne) {
    for (const auto& c : plan_cases) {
        SCOPED_TRACE(c.name);
        // Start from another plan, so a plan left in place shows.
        *codex_config::ACTIVE_BYOK_PLAN.lock().guard =
            c.remembered == WorkspaceByokPlan::basic ? WorkspaceByokPlan::pro : WorkspaceByokPlan::basic;
        account::remember_workspace_byok_plan({.workspace_plan = c.plan}, {.workspace_type = c.type});
        EXPECT_EQ(active_plan(), c.remembered);
    }
}

TEST(WorkspaceByok, TeamWorkspaceLosesStoredChannelsOnly) {
    for (const auto& c : plan_cases) {
        SCOPED_TRACE(c.name);
        testkit::AccountWorld w;
        (void)w.store->set("byok_channels", "[]");
        EXPECT_TRUE(account::clear_team_local_byok({.workspace_plan = c.plan}, {.workspace_type = c.type}));
        bool team = c.remembered == WorkspaceByokPlan::team;
        EXPECT_EQ(w.store->get("byok_channels").value(), team ? std::nullopt : std::optional<std::string>("[]"));
    }
}

TEST(WorkspaceByok, TeamClearFailuresAndMissingChannels) {
    testkit::AccountWorld w;
    const account::MeConfig team{.workspace_plan = "team"};
    // Nothing is stored yet: having no channels to remove counts as success.
    EXPECT_TRUE(account::clear_team_local_byok(team, {}));
    w.store->fail_on("byok_channels", "keychain broke");
    auto failed = account::clear_team_local_byok(team, {});
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error(), ::testing::HasSubstr("keychain broke"));
    // The store still fails for this item, yet a pro plan succeeds because it does not need to
    // remove it.
    EXPECT_TRUE(account::clear_team_local_byok({.workspace_plan = "pro"}, {}));
}

TEST(WorkspaceByok, PoisonedPlanLockKeepsThePlan) {
    *codex_config::ACTIVE_BYOK_PLAN.lock().guard = WorkspaceByokPlan::pro;
    // With the lock poisoned the update is skipped without an error, and the earlier plan stays
    // readable.
    testkit::poison(codex_config::ACTIVE_BYOK_PLAN);
    account::remember_workspace_byok_plan({.workspace_plan = "basic"}, {});
    EXPECT_EQ(active_plan(), WorkspaceByokPlan::pro);
}
