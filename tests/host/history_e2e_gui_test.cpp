// The History view in the real app: a session written by the pinned Codex CLI against a fake gateway is
// listed by its title, exported through the real GTK save dialog, answered from the keyboard, to a file
// that holds exactly the session's Markdown, and opens as its transcript with the turn's tokens and cost
// (screenshots). The loopback app starts signed in (its tokens are in the private keyring) against the
// loopback organisation, in a network of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "account/keychain.hpp"
#include "history/sessions/session_list.hpp"
#include "history/sessions/transcript.hpp"
#include "host/app_kit.hpp"
#include "support/codex_cli.hpp"
#include "support/codex_sessions.hpp"
#include "support/fake_org.hpp"
#include "support/stand_ins.hpp"
#include "support/x_input.hpp"

namespace quarn {
namespace {

using namespace appkit;
using testkit::FakeOrg;
using testkit::ModelTurn;
using testkit::tab_from_top;
using testkit::xdotool;

// Tab stops of the signed-in shell before the view: the navigation (remote shown, as the webview reports a
// Mac; team shown for the owner), the health line with its launch button and the account menu.
constexpr int history_item = 6;
constexpr int shell_stops = 16;

std::string shot(const std::string& name) {
    return std::string(QUARN_SCREEN_DIR) + "/history-" + name + ".png";
}

TEST(HistoryEndToEnd, ListedSessionExportsThroughTheSaveDialogAndOpensAsTranscript) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    install_stand_in_browser(home);
    // The save dialog needs the system's icons, MIME data and settings schemas; none of them brings an
    // application into reach.
    for (const char* data : {"icons", "mime", "glib-2.0"})
        std::filesystem::create_directory_symlink(std::filesystem::path("/usr/share") / data,
                                                  home.root() / "no-system-apps" / data);
    {
        testkit::CodexSessionKit kit(home);
        kit.script({ModelTurn::tool_call("echo checked"), ModelTurn::answer("The form keeps the e-mail now.")});
        auto run = kit.exec({"fix the login form"});
        ASSERT_TRUE(run) << run.error();
        ASSERT_EQ(run->exit_code, 0) << run->err;
    }
    auto listed = history::codex_sessions();
    ASSERT_EQ(listed.size(), 1u);
    const std::string id = listed[0].id;
    EXPECT_EQ(listed[0].thread_name, "fix the login form");

    // Codex counts as installed (the pinned CLI on PATH), so no install offer covers the shell.
    testkit::StandIns tools;
    tools.add("codex", "exec '" + testkit::codex_binary().string() + "' \"$@\"");
    FakeOrg org(QUARN_LOOPBACK_ADMIN_PORT);
    home.env().set("QUARN_ADMIN_URL", org.admin_origin());
    ASSERT_TRUE(account::plain_set(account::access_token_key, FakeOrg::access_token));
    ASSERT_TRUE(account::plain_set(account::refresh_token_key, FakeOrg::refresh_token));
    ASSERT_TRUE(account::plain_set(account::active_workspace_key, FakeOrg::team_workspace));

    RunningApp app({});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "workspace"); }, 60s))
        << testing::PrintToString(stages(home));
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    std::filesystem::create_directories(QUARN_SCREEN_DIR);
    std::string window = window_id(app.pid());
    xdotool({"windowactivate", "--sync", window});

    tab_from_top(window, history_item);
    xdotool({"key", "Return"});
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(screenshot_window(app.pid(), shot("list")), 0.01);
    // The search field, then the first row's open and export buttons.
    for (int i = history_item; i < shell_stops + 3; ++i) xdotool({"key", "Tab"});

    // The save dialog takes the keyboard; its name field holds the default name, replaced by a path here.
    auto saved = home.home() / "exported.md";
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_for([&] { return !dialog_window_id(app.pid(), window).empty(); }, 20s)) << "no save dialog";
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "5", saved.string()});
    xdotool({"key", "Return"});
    ASSERT_TRUE(
        wait_for([&] { return std::filesystem::exists(saved) && testkit::read_file(saved).starts_with("# "); }, 20s));
    std::this_thread::sleep_for(1s);
    EXPECT_GT(screenshot_window(app.pid(), shot("exported")), 0.01);
    EXPECT_EQ(testkit::read_file(saved), history::export_session_markdown(id));
    EXPECT_THAT(testkit::read_file(saved), testing::HasSubstr("The form keeps the e-mail now."));

    // OK closes the message; then the first row's open button, counted from the top again.
    xdotool({"key", "Return"});
    tab_from_top(window, shell_stops + 2);
    xdotool({"key", "Return"});
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(screenshot_window(app.pid(), shot("transcript")), 0.01);
}

}  // namespace
}  // namespace quarn
