// Software settings in the real app against a loopback organisation: the company AGENTS.md typed into the
// view reaches Codex's AGENTS.md and, through the pinned Codex CLI, the organisation's gateway; the
// cleanup before an uninstall waits while Codex runs (a stand-in pgrep says so) and, once Codex has quit,
// takes the managed blocks out of config.toml. Keys and clicks go through the X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/app_kit.hpp"
#include "host/sign_in_walk.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_org.hpp"
#include "support/stand_ins.hpp"
#include "support/x_input.hpp"

namespace quarn {
namespace {

using namespace appkit;
using testkit::FakeOrg;
using testkit::key;

constexpr const char* agents_text = "Sign every answer with quarn-agents-marker-5e21.";

std::string shot(std::string_view name) {
    return std::string(QUARN_SCREEN_DIR) + "/settings-" + std::string(name) + ".png";
}

TEST(SettingsEndToEnd, AgentsMdReachesTheGatewayAndCleanupWaitsUntilCodexQuits) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    install_stand_in_browser(home);
    testkit::StandIns tools;
    // Codex is "installed" as the pinned CLI on PATH, and not running until the test says so.
    tools.add("codex", "exec '" + testkit::codex_binary().string() + "' \"$@\"");
    tools.add("pgrep", "exit 1");
    FakeOrg org(QUARN_LOOPBACK_ADMIN_PORT);
    ASSERT_EQ(org.admin_origin(), QUARN_LOOPBACK_ADMIN_ORIGIN);
    home.env().set("QUARN_ADMIN_URL", org.admin_origin());
    std::filesystem::create_directories(QUARN_SCREEN_DIR);

    auto out = home.root() / "app-output.txt";
    RunningApp app({}, QUARN_APP, out);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "login"); }, 60s))
        << testing::PrintToString(stages(home));
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    std::string id = window_id(app.pid());
    ASSERT_FALSE(id.empty()) << main_window_line(app.pid());
    ASSERT_NO_FATAL_FAILURE(sign_in_with_pasted_token(home, org, id));
    auto config = home.codex_home() / "config.toml";
    ASSERT_TRUE(wait_for([&] { return has_managed_block(config); }, 60s));

    // The view checks the organisation's Codex mirror as it opens, and its button is out of the tab order
    // until the answer is in: the tabs below are counted with it there.
    auto mirror_checks = [&] {
        std::size_t n = 0;
        for (const auto& request : org.admin().requests())
            if (request.path.starts_with("/api/v1/codex/manifest")) ++n;
        return n;
    };
    const std::size_t checks_before = mirror_checks();
    // The sidebar's Software settings item (the sidebar's layout is fixed: 28 px strip, a group of six
    // items, Remote among them as the webview reports a Mac, the second group's label and three items above
    // it), pressed until the page logs the view on screen; then the view's component list.
    auto shown = [&] { return output_lines_with(out, "quarn-view-timing name=software ") > 0; };
    for (int tries = 0; tries < 5 && !shown(); ++tries) {
        testkit::click(id, 68, 384);
        wait_for(shown, 10s);
    }
    ASSERT_TRUE(shown()) << "the Software settings view never showed; the app said: " << testkit::read_file(out);
    ASSERT_TRUE(wait_for([&] { return mirror_checks() > checks_before; })) << "the view never checked the mirror";
    ASSERT_FALSE(settled_pixels(id).empty()) << "the view never held still";
    // From the component: the mirror check, the login switch, the auto-update switch, AGENTS.md; then the
    // save button, which waits for the file's first read. The save is answered later, and Codex reads
    // AGENTS.md once at its start.
    auto agents = home.codex_home() / "AGENTS.md";
    auto saved = [&] {
        return std::filesystem::exists(agents) && testkit::read_file(agents).find(agents_text) != std::string::npos;
    };
    for (int tries = 0; tries < 3 && !saved(); ++tries) {
        testkit::click(id, 330, 80);
        key(id, "Tab", 4);
        key(id, "ctrl+a");
        testkit::type(id, agents_text);
        key(id, "Tab");
        key(id, "Return");
        wait_for(saved, 20s);
    }
    ASSERT_TRUE(saved()) << "the saved text never reached " << agents << "; the app said: " << testkit::read_file(out);
    // The pinned CLI sends the company instructions to the organisation's gateway.
    std::filesystem::create_directories(home.root() / "work");
    auto codex = testkit::run_codex(home, {"exec", "--skip-git-repo-check", "say hello"}, home.root() / "work");
    ASSERT_TRUE(codex) << codex.error();
    EXPECT_EQ(codex->exit_code, 0) << codex->err;
    bool sent = false;
    for (const auto& request : org.gateway().requests())
        if (request.body.find("quarn-agents-marker-5e21") != std::string::npos) sent = true;
    EXPECT_TRUE(sent) << "no gateway request carried the AGENTS.md text";

    // On from the save button: the work folder and its save, Apply defaults, Clean up now.
    key(id, "Tab", 4);
    tools.add("pgrep", "echo 4242");
    ASSERT_NO_FATAL_FAILURE(press_for_new_screen(id, "Return", 0.005));
    // The confirmation panel has the focus: cancel, then confirm. The dashboard's status asks pgrep too, so
    // only a call after the confirmation shows the cleanup asked whether Codex runs.
    key(id, "Tab", 2);
    const std::size_t asked_before = tools.calls("pgrep").size();
    key(id, "Return");
    EXPECT_TRUE(wait_for([&] { return tools.calls("pgrep").size() > asked_before; }, 20s))
        << "the cleanup never checked whether Codex runs";
    EXPECT_GT(screenshot_window(app.pid(), shot("cleanup-close-required")), 0.01);
    EXPECT_TRUE(has_managed_block(config)) << "the cleanup ran while Codex was running";

    // Codex quits; the retry runs the real cleanup.
    tools.add("pgrep", "exit 1");
    key(id, "Tab", 2);
    key(id, "Return");
    EXPECT_TRUE(wait_for([&] { return !has_managed_block(config); }, 30s)) << testkit::read_file(config);
    EXPECT_GT(screenshot_window(app.pid(), shot("cleanup-done")), 0.01);
}

}  // namespace
}  // namespace quarn
