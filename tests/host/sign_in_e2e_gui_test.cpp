// The app end to end against a loopback organisation: a fresh start, a pasted sign-in token typed at
// the sign-in screen (the shared walk), the workspace picker, the signed-in shell, Codex's files written for the
// organisation's gateway, and the pinned Codex CLI then answered by that gateway with its token. The app
// here is the build whose page names the loopback admin server; it runs in a network of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "host/app_kit.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_org.hpp"
#include "host/sign_in_walk.hpp"
#include "support/x_input.hpp"

namespace quarn {
namespace {

using namespace appkit;
using testkit::FakeOrg;

TEST(SignInEndToEnd, PastedTokenPicksAWorkspaceAndCodexReachesTheGateway) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    install_stand_in_browser(home);
    FakeOrg org(QUARN_LOOPBACK_ADMIN_PORT);
    ASSERT_EQ(org.admin_origin(), QUARN_LOOPBACK_ADMIN_ORIGIN);
    home.env().set("QUARN_ADMIN_URL", org.admin_origin());

    auto launched = std::chrono::steady_clock::now();
    RunningApp app({});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "login"); }, 60s))
        << testing::PrintToString(stages(home));
    auto login_ready = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    std::filesystem::create_directories(QUARN_SCREEN_DIR);
    EXPECT_GT(screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/sign-in-login.png"), 0.01);

    std::string id = window_id(app.pid());
    ASSERT_FALSE(id.empty()) << main_window_line(app.pid());
    // The walk's screens, pictured; the time from the pasted token's submission to the picker.
    auto submitted = std::chrono::steady_clock::now(), workspace_ready = submitted;
    auto on_screen = [&](const std::string& step) {
        if (step == "workspace") {
            workspace_ready = std::chrono::steady_clock::now();
            EXPECT_GT(screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/sign-in-workspace.png"), 0.01);
            return;
        }
        screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/sign-in-step-" + step + ".png");
        if (step == "paste") submitted = std::chrono::steady_clock::now();
    };
    ASSERT_NO_FATAL_FAILURE(sign_in_with_pasted_token(home, org, id, on_screen));

    // The shell, once the dashboard has drawn.
    EXPECT_GT(screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/sign-in-shell.png"), 0.01);

    // Codex's configuration is written for the organisation's gateway.
    auto config = home.codex_home() / "config.toml";
    ASSERT_TRUE(wait_for(
        [&] {
            return std::filesystem::exists(config) &&
                   testkit::read_file(config).find(org.gateway_base_url()) != std::string::npos;
        },
        60s))
        << (std::filesystem::exists(config) ? testkit::read_file(config) : "no config.toml");
    auto config_written = std::chrono::steady_clock::now();
    EXPECT_EQ(std::filesystem::status(config).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    auto seen = records(home);
    auto at = [&](std::string_view stage, std::string_view detail) {
        return std::find(seen.begin(), seen.end(), std::pair<std::string, std::string>(stage, detail)) - seen.begin();
    };
    ASSERT_LT(at("root-committed", ""), at("ui-ready", "login"));
    ASSERT_LT(at("ui-ready", "login"), at("ui-ready", "workspace"));
    EXPECT_LT(at("ui-ready", "workspace"), static_cast<long>(seen.size()));
    EXPECT_FALSE(has(stages(home), "boot-reload"));

    // The real Codex CLI, with the files the app wrote, talks to the gateway with the gateway token.
    std::filesystem::create_directories(home.root() / "work");
    auto codex = testkit::run_codex(home, {"exec", "--skip-git-repo-check", "say hello"}, home.root() / "work");
    ASSERT_TRUE(codex) << codex.error();
    EXPECT_EQ(codex->exit_code, 0) << codex->err;
    EXPECT_THAT(codex->out, testing::HasSubstr(FakeOrg::gateway_reply));
    EXPECT_GE(org.authorised_model_calls(), 1u);

    // Seen by polling the start-up log every 100 ms; reported, never asserted.
    auto ms = [](auto d) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf(
        "[ timing ] launch to ui-ready login: %lld ms; pasted token submitted to ui-ready workspace: %lld ms; "
        "launch to ui-ready workspace (typing included): %lld ms; launch to config.toml written: %lld ms\n",
        ms(login_ready - launched), ms(workspace_ready - submitted), ms(workspace_ready - launched),
        ms(config_written - launched));
}

}  // namespace
}  // namespace quarn
