// The app end to end against a loopback organisation: a fresh start, a pasted sign-in token typed at
// the sign-in screen, the workspace picker, the signed-in shell, Codex's files written for the
// organisation's gateway, and the pinned Codex CLI then answered by that gateway with its token. The app
// here is the build whose page names the loopback admin server; it runs in a network of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "host/app_kit.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_org.hpp"
#include "support/x_input.hpp"

namespace quarn {
namespace {

using namespace appkit;
using testkit::FakeOrg;
using testkit::Settle;
using testkit::tab_from_top;
using testkit::xdotool;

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
    xdotool({"windowactivate", "--sync", id});
    // Browser sign-in screen: language switch, reopen browser, "use an e-mail code".
    tab_from_top(id, 3);
    xdotool({"key", "Return"});
    screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/sign-in-step-email.png");
    // E-mail screen: language switch, reopen browser, e-mail field, (send, disabled), "paste a token".
    tab_from_top(id, 4);
    xdotool({"key", "Return"});
    xdotool({"type", "--delay", "5", FakeOrg::paste_token()});
    screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/sign-in-step-paste.png");
    auto submitted = std::chrono::steady_clock::now();
    xdotool({"key", "Return"}, Settle::no);

    // Two workspaces and no remembered choice: the picker, with the active one chosen.
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "workspace"); }, 60s))
        << testing::PrintToString(stages(home));
    auto workspace_ready = std::chrono::steady_clock::now();
    EXPECT_GT(screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/sign-in-workspace.png"), 0.01);
    ASSERT_TRUE(wait_for([&] { return !org.admin().requests_to("/api/v1/me/workspaces").empty(); }));
    // Picker: the enter button comes after the radios and the check box, which the engine may or may not
    // stop at when tabbing; Return on either of them does nothing.
    auto selected = [&] { return !org.admin().requests_to("/api/v1/me/workspace/select").empty(); };
    for (int tabs = 1; tabs <= 3 && !selected(); ++tabs) {
        tab_from_top(id, tabs);
        xdotool({"key", "Return"});
        wait_for(selected, 3s);
    }
    if (!selected()) screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/sign-in-step-picker.png");
    ASSERT_TRUE(wait_for(selected, 30s));

    // The shell, once the dashboard has had a moment to load.
    std::this_thread::sleep_for(2s);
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
