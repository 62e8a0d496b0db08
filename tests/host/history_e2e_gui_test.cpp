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
using testkit::key;
using testkit::ModelTurn;
using testkit::tab_from_top;

// The sidebar's History item in the 960x640 window: a 28 px strip, then 32 px items under the group's label
// (remote shown, as the webview reports a Mac).
constexpr int history_item_x = 68;
constexpr int history_item_y = 224;
// Tab stops of the signed-in shell before the view: the navigation (team shown for the owner), the health
// line with its launch button and the account menu.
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

    auto out = home.root() / "app-output.txt";
    RunningApp app({}, QUARN_APP, out);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "workspace"); }, 60s))
        << testing::PrintToString(stages(home));
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    std::filesystem::create_directories(QUARN_SCREEN_DIR);
    std::string window = window_id(app.pid());
    ASSERT_FALSE(window.empty()) << main_window_line(app.pid());
    testkit::xdotool({"windowactivate", "--sync", window});

    // Pressed until the page logs the list open with its session row on screen.
    auto listed_on_screen = [&] { return output_lines_with(out, "quarn-view-timing name=history-open ") > 0; };
    for (int tries = 0; tries < 5 && !listed_on_screen(); ++tries) {
        testkit::click(window, history_item_x, history_item_y);
        wait_for(listed_on_screen, 10s);
    }
    ASSERT_TRUE(listed_on_screen()) << "the History list never showed its row; the app said: " << testkit::read_file(out);
    EXPECT_GT(screenshot_window(app.pid(), shot("list")), 0.01);
    // The search field, then the first row's open and export buttons.
    tab_from_top(window, shell_stops + 3);

    // The save dialog takes the keyboard; its name field holds the default name, replaced by a path here.
    auto saved = home.home() / "exported.md";
    key(window, "Return");
    std::string dialog;
    ASSERT_TRUE(wait_for([&] { return !(dialog = dialog_window_id(app.pid(), window)).empty(); }, 20s))
        << "no save dialog";
    testkit::xdotool({"windowactivate", "--sync", dialog});
    key(dialog, "ctrl+a");
    testkit::type(dialog, saved.string());
    key(dialog, "Return");
    ASSERT_TRUE(
        wait_for([&] { return std::filesystem::exists(saved) && testkit::read_file(saved).starts_with("# "); }, 20s));
    EXPECT_GT(screenshot_window(app.pid(), shot("exported")), 0.01);
    EXPECT_EQ(testkit::read_file(saved), history::export_session_markdown(id));
    EXPECT_THAT(testkit::read_file(saved), testing::HasSubstr("The form keeps the e-mail now."));

    // OK closes the message; then the first row's open button, counted from the top again.
    ASSERT_NO_FATAL_FAILURE(press_for_new_screen(window, "Return", 0.002));
    tab_from_top(window, shell_stops + 2);
    ASSERT_NO_FATAL_FAILURE(press_for_new_screen(window, "Return"));
    EXPECT_GT(screenshot_window(app.pid(), shot("transcript")), 0.01);
}

}  // namespace
}  // namespace quarn
