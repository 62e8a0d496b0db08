#include "codex_control/onboarding_fixture.hpp"

#include <gtest/gtest.h>

#include "platform/base/launch_args.hpp"
#include "support/fake_host.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::codex_control;

namespace {

constexpr const char* mode_variable = "QUARN_CODEX_ONBOARDING_ACCEPTANCE";

struct ModeCase {
    const char* name;
    std::optional<std::string> variable;  // none: unset
    std::vector<std::string> args;
    std::optional<std::string> mode;
};

shell::Answer call(std::string_view command) {
    static const shell::CommandHandlers handlers = [] {
        shell::CommandHandlers bound;
        bind_fixture_commands(bound);
        return bound;
    }();
    return shell::dispatch(handlers, command, shell::CallBody::from_json(json::Record::object()),
                           std::make_shared<testkit::FakeHost>());
}

}  // namespace

TEST(OnboardingFixture, ModeFromVariableOrLaunchArgument) {
    const ModeCase cases[] = {
        {"nothing set", std::nullopt, {}, std::nullopt},
        {"variable trimmed", " installed ", {}, "installed"},
        {"variable with a tab and ideographic space", "\ttimeout\u3000", {}, "timeout"},
        {"unknown variable wins over the argument", "later", {"--quarn-codex-onboarding=timeout"}, std::nullopt},
        {"empty variable wins over the argument", "", {"--quarn-codex-onboarding=timeout"}, std::nullopt},
        {"case matters", "Installed", {}, std::nullopt},
        {"argument when unset", std::nullopt, {"--quarn-codex-onboarding=fallback"}, "fallback"},
        {"argument trimmed", std::nullopt, {"--quarn-codex-onboarding= reachable "}, "reachable"},
        {"first argument with the prefix counts even when unusable",
         std::nullopt,
         {"--quarn-codex-onboarding=nope", "--quarn-codex-onboarding=fallback"},
         std::nullopt},
        {"argument that is not UTF-8 is skipped",
         std::nullopt,
         {"--quarn-codex-onboarding=\xff", "--quarn-codex-onboarding=installed"},
         "installed"},
        {"variable that is not UTF-8 counts as unset",
         "\xfftimeout",
         {"--quarn-codex-onboarding=reachable"},
         "reachable"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ScopedEnv env;
        if (c.variable)
            env.set(mode_variable, *c.variable);
        else
            env.unset(mode_variable);
        set_launch_args(c.args);
        EXPECT_EQ(codex_onboarding_acceptance_mode(), c.mode);
        auto answer = call("codex_onboarding_fixture_mode");
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json, c.mode ? "\"" + *c.mode + "\"" : "null");
    }
}

TEST(OnboardingFixture, ArgumentReaderTakesAnyPrefix) {
    set_launch_args({"--quarn-codex-onboarding-source-sha=abc", "--quarn-codex-onboarding=timeout"});
    EXPECT_EQ(codex_onboarding_argument("--quarn-codex-onboarding-source-sha="), "abc");
    // "--quarn-codex-onboarding=" is no prefix of the source argument, so the second one is found.
    EXPECT_EQ(codex_onboarding_argument("--quarn-codex-onboarding="), "timeout");
    EXPECT_EQ(codex_onboarding_argument("--absent="), std::nullopt);
}

TEST(OnboardingFixture, ClaimSucceedsOnceInFixtureMode) {
    testkit::ScopedEnv env;
    env.set(mode_variable, "installed");
    set_launch_args({});
    CODEX_ONBOARDING_FLOW_CLAIMED = false;  // as at process start, also when the tests share a process
    EXPECT_EQ(call("codex_onboarding_claim_flow").json, "true");
    EXPECT_EQ(call("codex_onboarding_claim_flow").json, "false");
    EXPECT_FALSE(codex_onboarding_claim_flow());
}

TEST(OnboardingFixture, ClaimOutsideFixtureModeIsAlwaysTrueAndLeavesTheFlag) {
    testkit::ScopedEnv env;
    env.set(mode_variable, "not-a-mode");
    set_launch_args({"--quarn-codex-onboarding=timeout"});
    CODEX_ONBOARDING_FLOW_CLAIMED = false;
    EXPECT_EQ(call("codex_onboarding_claim_flow").json, "true");
    EXPECT_EQ(call("codex_onboarding_claim_flow").json, "true");
    EXPECT_FALSE(CODEX_ONBOARDING_FLOW_CLAIMED.load());

    env.set(mode_variable, "timeout");
    EXPECT_TRUE(codex_onboarding_claim_flow());
    EXPECT_FALSE(codex_onboarding_claim_flow());
}
