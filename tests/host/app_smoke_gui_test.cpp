// The built app under a headless display, with a temporary home: its window and page, the start-up
// log, a second launch, "--autostart", and the redetect fixture that needs no display at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/app_kit.hpp"

namespace quarn {
namespace {

using namespace appkit;

TEST(AppSmoke, OpensItsWindowShowingThePageAndLogsEveryStage) {
    testkit::TempHome home;
    install_stand_in_browser(home);
    RunningApp app({});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] {
        auto s = stages(home);
        return has(s, "page-load-finished") && has(s, "dom-ready") && has(s, "script-injected") &&
               has(s, "root-committed");
    })) << testing::PrintToString(stages(home));
    auto seen = stages(home);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(seen.begin(), seen.begin() + 3),
                testing::ElementsAre("window-build-started", "window-built", "webview-layout-ready"));
    auto at = [&](std::string_view s) { return std::find(seen.begin(), seen.end(), s) - seen.begin(); };
    EXPECT_LT(at("page-load-started"), at("page-load-finished"));
    EXPECT_LT(at("window-built"), at("page-load-started"));
    EXPECT_LT(at("script-injected"), at("root-committed"));
    // A fresh home has nobody signed in: the sign-in screen is the usable screen.
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "login"); }))
        << testing::PrintToString(stages(home));

    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    EXPECT_THAT(main_window_line(app.pid()), testing::HasSubstr("960x640"));

    // Keep a screenshot beside the build and check it is not blank; on a loaded machine the first paint
    // can come seconds after the page committed, so the shot is taken again until it shows something.
    std::filesystem::create_directories(QUARN_SCREEN_DIR);
    std::string shot = std::string(QUARN_SCREEN_DIR) + "/main-window.png";
    std::string line = main_window_line(app.pid());
    std::string id = leading_window_id(line);
    ASSERT_FALSE(id.empty()) << "no window id in: " << line;
    double deviation = 0;
    wait_for([&] {
        auto taken = testkit::x_tool({"import", "-window", id, shot});
        EXPECT_TRUE(taken && taken->success()) << (taken ? taken->err : taken.error());
        auto spread = picture_spread(shot);
        EXPECT_TRUE(spread) << "ImageMagick gave no standard deviation for " << shot;
        deviation = spread.value_or(0);
        return deviation > 0.01 || testing::Test::HasFailure();
    });
    EXPECT_GT(deviation, 0.01) << "the window looks blank: " << shot;

    // A second launch (as the link handler starts it) hands over to this one and ends; this one shows its
    // window again and passes the link to the page (one that signs nobody in, so the page sends nothing).
    auto before = stages(home).size();
    auto second = process::run({.argv = {QUARN_APP, "quarn://open?view=overview"}, .timeout = 20s});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->exit_code, 0) << second->err;
    // Looked for among the new records: the page's watchdog may log its reload in between on a slow run.
    ASSERT_TRUE(wait_for([&] {
        auto now = stages(home);
        return std::any_of(now.begin() + std::min(before, now.size()), now.end(),
                           [](const std::string& s) { return s.starts_with("webview-layout-"); });
    })) << testing::PrintToString(stages(home));
}

TEST(AppSmoke, TheSignInScreenOutlivesTheWatchdogWithoutAReload) {
    testkit::TempHome home;
    auto opened = install_stand_in_browser(home);
    RunningApp app({});
    ASSERT_TRUE(app.started());
    // The watchdog starts at dom-ready; seen here no earlier than it happened.
    ASSERT_TRUE(wait_for([&] { return has(stages(home), "dom-ready"); })) << testing::PrintToString(stages(home));
    auto armed = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "login"); }))
        << testing::PrintToString(stages(home));
    // The browser sign-in opens once, at the admin server's sign-in page.
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(opened); }));
    EXPECT_THAT(testkit::read_lines(opened),
                testing::ElementsAre(testing::EndsWith("/api/v1/auth/authorize?host=login")));

    // Past the watchdog's 12 s: nothing to wait for but the time, since a watchdog that stays quiet logs
    // nothing.
    std::this_thread::sleep_until(armed + 14s);
    auto seen = stages(home);
    EXPECT_FALSE(has(seen, "boot-reload")) << testing::PrintToString(seen);
    EXPECT_FALSE(has(seen, "boot-timeout")) << testing::PrintToString(seen);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "page-load-started"), 1) << testing::PrintToString(seen);
}

TEST(AppSmoke, AutostartBuildsTheWindowHiddenAndASecondLaunchShowsIt) {
    testkit::TempHome home;
    RunningApp app({"--autostart"});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has(stages(home), "dom-ready"); })) << testing::PrintToString(stages(home));
    EXPECT_EQ(main_window_line(app.pid()), "");
    auto second = process::run({.argv = {QUARN_APP}, .timeout = 20s});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->exit_code, 0);
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    EXPECT_THAT(main_window_line(app.pid()), testing::HasSubstr("960x640"));
}

TEST(AppSmoke, RedetectFixturePrintsItsReceiptWithoutADisplay) {
    testkit::TempHome home;
    auto run = process::run({.argv = {QUARN_APP, "--quarn-controlled-ui=redetect-v1"},
                             .env_unset = {"DISPLAY", "WAYLAND_DISPLAY", "QUARN_CONTROLLED_UI_FIXTURE"},
                             .timeout = 30s});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit_code, 0) << run->err;
    auto receipt = json::parse_strict(run->out);
    ASSERT_TRUE(receipt) << run->out;
    EXPECT_EQ((*receipt)["schema"], "quarn-controlled-redetect-v1");
    EXPECT_EQ((*receipt)["invocation"], "redetect_codex");
    EXPECT_EQ((*receipt)["network_accessed"], false);
    EXPECT_TRUE((*receipt)["status"].contains("installed"));
    EXPECT_TRUE(run->out.starts_with(
        R"({"schema":"quarn-controlled-redetect-v1","fixture":"redetect-v1","platform":"macos","invocation":"redetect_codex","auth_required":false,"session_created":false,"network_accessed":false,"status":{)"));
    EXPECT_EQ(testkit::read_file(home.home() / "quarn" / "controlled-ui" / "redetect-v1.json"), run->out);
    EXPECT_FALSE(std::filesystem::exists(home.codex_home() / "quarn-webview-startup.jsonl"));

    // Without a home the receipt is still printed; a leading blank in the variable selects nothing.
    auto no_home = process::run({.argv = {QUARN_APP},
                                 .env_set = {{"QUARN_CONTROLLED_UI_FIXTURE", "redetect-v1"}},
                                 .env_unset = {"HOME", "DISPLAY"},
                                 .timeout = 30s});
    ASSERT_TRUE(no_home);
    EXPECT_EQ(no_home->exit_code, 0);
    EXPECT_TRUE(no_home->out.starts_with("{\"schema\""));
    auto blank = process::run({.argv = {QUARN_APP},
                               .env_set = {{"QUARN_CONTROLLED_UI_FIXTURE", " redetect-v1"}},
                               .env_unset = {"DISPLAY", "WAYLAND_DISPLAY"},
                               .timeout = 30s});
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->out, "");  // no fixture: the app starts, finds no display and ends
    EXPECT_NE(blank->exit_code, 0);
}

// Checked before the display is opened: a runtime folder that is a link never lets a second app run.
TEST(AppSmoke, ARuntimeFolderThatIsALinkStopsTheStart) {
    testkit::TempHome home;
    auto elsewhere = home.root() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, home.root() / "run" / "quarn");
    auto run = process::run({.argv = {QUARN_APP}, .env_unset = {"DISPLAY", "WAYLAND_DISPLAY"}, .timeout = 30s});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_THAT(run->err, testing::HasSubstr("is a symbolic link"));
    EXPECT_THAT(run->err, testing::Not(testing::HasSubstr("display")));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST(AppSmoke, AQuitFromTheSystemEndsThroughTheExitEvents) {
    testkit::TempHome home;
    RunningApp app({});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has(stages(home), "dom-ready"); })) << testing::PrintToString(stages(home));
    int status = app.terminate();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of leaving its loop";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quarn
