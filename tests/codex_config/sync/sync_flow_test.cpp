// The ensure and resync flows from capture to write: when they leave Codex to its own login, how the
// configuration request recovers from an expired token, and what a successful write reports.
#include <gmock/gmock.h>

#include "account/handoff.hpp"
#include "account/keychain.hpp"
#include "codex_config/sync/apply_result.hpp"
#include "codex_config/sync/config_sync_context.hpp"
#include "codex_config/sync/ensure_flow.hpp"
#include "codex_config/sync/resync_flow.hpp"
#include "codex_control/codex_world.hpp"
#include "sync_kit.hpp"

using namespace quarn;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testkit::GatewayConfig;
using testkit::me_config_path;
using testkit::me_policy_path;
using testkit::refresh_path;
using testkit::Reply;
using testkit::SyncWorld;

namespace {

void expect_native(const Result<codex_config::ApplyResult>& applied, const SyncWorld& world) {
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(applied->base_url, "chatgpt-native");
    EXPECT_EQ(applied->models_written, 0u);
    EXPECT_EQ(applied->plugins_enabled, 0u);
    EXPECT_EQ(applied->config_path, world.config_toml().string());
    EXPECT_EQ(applied->workspace_id, std::nullopt);
}

TEST(SyncFlows, HandoffMarkerWithoutForcingPolicyLeavesCodexAlone) {
    SyncWorld world;
    world.seed_codex_home();
    world.write_handoff();
    auto before = world.codex_files();

    expect_native(codex_config::ensure_augmentations(world.base()), world);
    auto resynced = codex_config::resync_config_impl(world.base(), std::nullopt);
    ASSERT_FALSE(resynced);
    EXPECT_EQ(resynced.error(), "HANDOFF");

    EXPECT_EQ(world.config_requests(), 0u);
    EXPECT_EQ(world.codex_files(), before);
}

TEST(SyncFlows, HandoffMarkerGivesWayToAPolicyThatForcesTheOrganisation) {
    SyncWorld world;
    world.write_handoff();
    world.admin.on("GET", me_policy_path, Reply::json(testkit::forcing_policy()));

    auto applied = codex_config::ensure_augmentations(world.base());
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(applied->base_url, GatewayConfig{}.base_url);
    auto resynced = codex_config::resync_config_impl(world.base(), std::nullopt);
    ASSERT_TRUE(resynced) << resynced.error();

    EXPECT_TRUE(std::filesystem::exists(world.handoff()));
    EXPECT_THAT(testkit::read_file(world.config_toml()), HasSubstr(GatewayConfig{}.token));
}

TEST(SyncFlows, ChatgptModeWithoutForcingPolicy) {
    SyncWorld world;
    (void)world.store->set("chatgpt_login_mode", "1");

    auto resynced = codex_config::resync_config_impl(world.base(), std::nullopt);
    ASSERT_FALSE(resynced);
    EXPECT_EQ(resynced.error(), "CHATGPT_MODE");
    expect_native(codex_config::ensure_augmentations(world.base()), world);

    EXPECT_EQ(world.config_requests(), 0u);
    EXPECT_EQ(world.store->peek("chatgpt_login_mode"), "1");
}

// The policy takes the personal choice back, and the write captured after that revoke goes ahead.
TEST(SyncFlows, ForcingPolicyRevokesChatgptModeAndTakesOver) {
    struct Case {
        bool resync;
        const char* reason;
    };
    for (Case flow : {Case{false, "ensure_augmentations"}, Case{true, "resync"}}) {
        SCOPED_TRACE(flow.reason);
        SyncWorld world;
        (void)world.store->set("chatgpt_login_mode", "1");
        world.admin.on("GET", me_policy_path, Reply::json(testkit::forcing_policy()));

        if (flow.resync) {
            auto resynced = codex_config::resync_config_impl(world.base(), std::nullopt);
            ASSERT_TRUE(resynced) << resynced.error();
        } else {
            auto applied = codex_config::ensure_augmentations(world.base());
            ASSERT_TRUE(applied) << applied.error();
        }

        EXPECT_EQ(world.store->peek("chatgpt_login_mode"), "0");
        auto lines = world.activity_lines();
        ASSERT_FALSE(lines.empty());
        auto record = json::parse(lines.front()).value_or(json::Map());
        EXPECT_EQ(record["type"], "policy.chatgpt");
        EXPECT_EQ(record["payload"]["reason"], flow.reason);
        EXPECT_THAT(testkit::read_file(world.config_toml()), HasSubstr(GatewayConfig{}.token));
    }
}

TEST(SyncFlows, NamedWorkspaceMustBeTheStoredOne) {
    SyncWorld world;
    ASSERT_TRUE(account::keychain_set(account::active_workspace_key, "a1"));

    auto resynced = codex_config::resync_config_impl(world.base(), std::string("b2"));
    ASSERT_FALSE(resynced);
    EXPECT_EQ(resynced.error(), "workspace selection must be persisted before resync");
    EXPECT_EQ(world.config_requests(), 0u);
}

// One refresh after a 401, then one more request with the new token.
TEST(SyncFlows, ConfigurationRequestAfterAnExpiredToken) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::optional<std::string> error;  // none: success
        std::size_t refreshes;
    };
    const Case cases[] = {
        {"refreshed", {Reply::json("{}", 401), Reply::json(GatewayConfig{}.body())}, std::nullopt, 1},
        {"still_unauthorized", {Reply::json("{}", 401), Reply::json("{}", 401)}, "refresh 后仍 401（会话已失效）", 1},
        {"other_failure_is_not_refreshed", {Reply::json("{}", 500)}, "config 请求失败: ", 0},
    };
    for (const auto& c : cases) {
        for (bool resync : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (resync ? " resync" : " ensure"));
            SyncWorld world;
            world.admin.on("POST", refresh_path, Reply::json(R"({"access":"at-2","refresh":"rt-2"})"));
            world.serve_config(c.replies);

            std::optional<std::string> error;
            if (resync) {
                auto resynced = codex_config::resync_config_impl(world.base(), std::nullopt);
                if (!resynced) error = resynced.error();
            } else {
                auto applied = codex_config::ensure_augmentations(world.base());
                if (!applied) error = applied.error();
            }

            if (c.error)
                EXPECT_THAT(error.value_or("(success)"), StartsWith(*c.error));
            else
                EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(world.admin.requests_to(refresh_path).size(), c.refreshes);
            auto requests = world.admin.requests_to(me_config_path);
            ASSERT_EQ(requests.size(), c.replies.size());
            EXPECT_EQ(requests.back().header("authorization"), c.refreshes ? "Bearer at-2" : "Bearer at-1");
        }
    }
}

// The body carries the gateway token; the error text must not.
TEST(SyncFlows, UnreadableConfigurationNamesTheFieldNotTheBody) {
    SyncWorld world;
    std::string padding(190, 'x');
    world.serve_config({Reply::json(R"({"token":"gw-secret-7f3a","base_url":42,"pad":")" + padding + R"(é"})")});
    world.seed_codex_home();
    auto before = world.codex_files();

    auto applied = codex_config::ensure_augmentations(world.base());
    auto resynced = codex_config::resync_config_impl(world.base(), std::nullopt);

    for (const auto& error : {applied ? std::string() : applied.error(), resynced ? std::string() : resynced.error()}) {
        EXPECT_THAT(error, StartsWith("解析 config 失败: "));
        EXPECT_THAT(error, HasSubstr("base_url"));
        EXPECT_THAT(error, Not(HasSubstr("gw-secret-7f3a")));
        EXPECT_THAT(error, Not(HasSubstr("xxxx")));
    }
    EXPECT_EQ(world.codex_files(), before);
}

TEST(SyncFlows, EnsureResultForTheSelectedWorkspace) {
    SyncWorld world;
    ASSERT_TRUE(account::keychain_set(account::active_workspace_key, "a1"));

    auto applied = codex_config::ensure_augmentations(world.base());
    ASSERT_TRUE(applied) << applied.error();

    EXPECT_EQ(applied->models_written, 2u);
    EXPECT_EQ(applied->plugins_enabled, 0u);
    EXPECT_EQ(applied->base_url, GatewayConfig{}.base_url);
    EXPECT_EQ(applied->config_path, world.config_toml().string());
    // The configuration names no workspace; the one the request was made for stands in.
    EXPECT_EQ(applied->workspace_id, "a1");
    EXPECT_EQ(world.admin.requests_to(me_config_path).at(0).query, "workspace=a1");
    EXPECT_TRUE(std::filesystem::exists(world.catalog()));
    EXPECT_TRUE(std::filesystem::exists(world.auth_json()));
}

TEST(SyncFlows, ResyncReportsWhetherTheGatewayTokenChanged) {
    SyncWorld world;
    world.seed_codex_home();  // a config.toml without the managed provider

    auto first = codex_config::resync_config_impl(world.base(), std::nullopt);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->token_changed);
    auto again = codex_config::resync_config_impl(world.base(), std::nullopt);
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(again->token_changed);

    GatewayConfig rotated;
    rotated.token = "gw-token-2";
    rotated.workspace_id = "c3";
    world.serve_config({Reply::json(rotated.body())});
    auto changed = codex_config::resync_config_impl(world.base(), std::nullopt);
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_TRUE(changed->token_changed);
    EXPECT_EQ(changed->workspace_id, "c3");
    EXPECT_EQ(changed->models, 2u);
}

// A member's own channels have no place in a team workspace; elsewhere they stay.
TEST(SyncFlows, TeamWorkspaceDropsTheMembersChannels) {
    struct Case {
        const char* plan;
        bool kept;
    };
    for (Case c : {Case{"team", false}, Case{"pro", true}}) {
        for (bool resync : {false, true}) {
            SCOPED_TRACE(std::string(c.plan) + (resync ? " resync" : " ensure"));
            SyncWorld world;
            (void)world.store->set("byok_channels", R"([{"name":"mine"}])");
            auto config = json::parse(GatewayConfig{}.body()).value();
            config["workspace_plan"] = c.plan;
            world.serve_config({Reply::json(json::dump(config))});

            bool done = resync ? codex_config::resync_config_impl(world.base(), std::nullopt).has_value()
                               : codex_config::ensure_augmentations(world.base()).has_value();
            ASSERT_TRUE(done);
            EXPECT_EQ(world.store->peek("byok_channels").has_value(), c.kept);
        }
    }
}

// Only ensure acts on the policy's auto-update pause.
TEST(SyncFlows, PausedAutoUpdateIsAppliedByEnsureOnly) {
    testkit::CodexWorld codex;  // first, so the sync world's home is the one in force
    SyncWorld world;
    world.admin.on("GET", me_policy_path, Reply::json(R"({"policy":{"pause_auto_update":true}})"));

    auto resynced = codex_config::resync_config_impl(world.base(), std::nullopt);
    ASSERT_TRUE(resynced) << resynced.error();
    for (const auto& call : codex.calls("defaults")) EXPECT_NE(call.at(0), "write");
    EXPECT_EQ(codex.pref("com.openai.codex", "SUAutomaticallyUpdate"), std::nullopt);

    auto applied = codex_config::ensure_augmentations(world.base());
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(codex.pref("com.openai.codex", "SUAutomaticallyUpdate"), "NO");
}

TEST(SyncFlows, NativeResultWithoutAHomeFolder) {
    testkit::ScopedEnv env;
    env.unset("HOME");
    env.unset("USERPROFILE");
    env.unset("CODEX_HOME");
    EXPECT_EQ(codex_config::native_apply_result().config_path, "");
}

}  // namespace
