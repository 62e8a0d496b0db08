/*
 * Checks how the main window is built, laid out, shown and closed, with a fake host standing in
 * for the desktop. Tests that follow progress put a Stages recorder in place first, act on the
 * host, and then compare the stages in exact order. Work handed to the main thread waits in the
 * fake host until run_main_tasks is called, so the layout verdict is read after that call. The
 * recorder takes over the boot stage sink, so it has to exist before the first call that reports.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/boot_stage.hpp"
#include "shell/main_window.hpp"
#include "support/fake_host.hpp"

namespace quarn::shell {
namespace {

using testing::ElementsAre;

// Holds the reported stages in order as plain strings. A stage with a detail becomes
// "stage=detail", as in "window-build-failed=webkitgtk", so one comparison covers both. The sink
// captures this object, so the destructor must clear it or a later stage would write into a dead
// vector.
struct Stages {
    std::vector<std::string> seen;
    Stages() {
        set_boot_stage_sink([this](std::string_view stage, std::optional<std::string_view> detail) {
            seen.push_back(std::string(stage) + (detail ? "=" + std::string(*detail) : ""));
        });
    }
    ~Stages() { set_boot_stage_sink({}); }
};

// The argument has to match as a whole: "--autostart=1" and a bare "autostart" leave the window
// visible.
TEST(MainWindow, VisibleUnlessAnyArgumentIsAutostart) {
    EXPECT_TRUE(main_window_visible({"/usr/bin/quarn"}));
    EXPECT_FALSE(main_window_visible({"/usr/bin/quarn", "--autostart"}));
    EXPECT_FALSE(main_window_visible({"--autostart"}));  // the program path counts too
    EXPECT_TRUE(main_window_visible({"/usr/bin/quarn", "--autostart=1", "autostart"}));
}

TEST(MainWindow, BuildsWithTheWindowSettingsAndReportsEachStage) {
    Stages stages;
    testkit::FakeHost host;
    ASSERT_TRUE(build_main_window(host, false, {}));
    auto window = host.window("main");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->desc.title, "Quarn");
    EXPECT_EQ(window->desc.page, "index.html");
    EXPECT_EQ(window->desc.size.width, 960);
    EXPECT_EQ(window->desc.size.height, 640);
    EXPECT_EQ(window->desc.min_size.width, 720);
    EXPECT_EQ(window->desc.min_size.height, 480);
    EXPECT_FALSE(window->visible);
    ASSERT_EQ(window->desc.init_scripts.size(), 1u);
    EXPECT_EQ(window->desc.init_scripts[0], boot_script());
    host.run_main_tasks();
    EXPECT_THAT(stages.seen, ElementsAre("window-build-started", "window-built", "webview-layout-ready"));
}

// The stage carries a fixed layer word while the caller gets the host's own text, "no display".
// The failed build also ends the sequence, with no layout stage after it.
TEST(MainWindow, BuildFailureReportsTheWindowLayerWordAndReturnsTheError) {
    Stages stages;
    testkit::FakeHost host;
    host.fail_build_window("no display");
    auto built = build_main_window(host, true, {});
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "no display");
    EXPECT_THAT(stages.seen, ElementsAre("window-build-started", "window-build-failed=webkitgtk"));
}

// The refusal is reported during the build itself, without running the main tasks, and the build
// still counts as a success.
TEST(MainWindow, LayoutFixThatCannotBeHandedOverIsReported) {
    Stages stages;
    testkit::FakeHost host;
    host.fail_with_webview("gone");
    ASSERT_TRUE(build_main_window(host, true, {}));
    EXPECT_THAT(stages.seen, ElementsAre("window-build-started", "window-built", "webview-layout-unavailable"));
}

// The frame's limits lie between the cases: 1x1 is ready, but 0.5 on one side is already empty.
// NaN and infinity count as empty too, so a plain "greater than zero" check would not be enough. A
// webview without a parent is detached even with a good 960x640 frame.
TEST(MainWindow, LayoutFixJudgesTheWebviewFrame) {
    struct Case {
        bool parent;
        LogicalSize frame;
        const char* stage;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c :
         {Case{true, {960, 640}, "webview-layout-ready"}, Case{true, {1, 1}, "webview-layout-ready"},
          Case{true, {0.5, 640}, "webview-layout-empty"}, Case{true, {960, 0}, "webview-layout-empty"},
          Case{true, {nan, 640}, "webview-layout-empty"}, Case{true, {960, inf}, "webview-layout-empty"},
          Case{false, {960, 640}, "webview-layout-detached"}}) {
        Stages stages;
        testkit::FakeHost host;
        // Building through the host directly keeps the window-build stages out, so the one stage
        // seen comes from queue_layout_fix.
        ASSERT_TRUE(host.build_window(main_window_spec(true, {})));
        host.update_window("main", [&](testkit::FakeHost::Window& w) {
            w.has_parent = c.parent;
            w.frame = c.frame;
        });
        queue_layout_fix(host);
        host.run_main_tasks();
        EXPECT_THAT(stages.seen, ElementsAre(c.stage)) << c.frame.width << "x" << c.frame.height;
    }
}

TEST(MainWindow, ShowBringsBackAMinimisedWindowInOrder) {
    Stages stages;
    testkit::FakeHost host;
    ASSERT_TRUE(host.build_window(main_window_spec(false, {})));
    host.update_window("main", [](testkit::FakeHost::Window& w) { w.minimized = true; });
    show_main_window(host);
    host.run_main_tasks();
    auto window = host.window("main");
    EXPECT_TRUE(window->visible);
    EXPECT_FALSE(window->minimized);
    EXPECT_TRUE(window->focused);
    // The whole call list is compared, so an extra, missing or swapped step fails. The closing
    // with_webview call is the layout fix, which is queued on showing as well as on building.
    EXPECT_THAT(host.calls(),
                ElementsAre("build main", "show main", "unminimize main", "focus main", "with_webview main"));
    EXPECT_THAT(stages.seen, ElementsAre("webview-layout-ready"));
}

TEST(MainWindow, ShowWithoutTheWindowDoesNothing) {
    Stages stages;
    testkit::FakeHost host;
    show_main_window(host);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_TRUE(stages.seen.empty());
}

TEST(MainWindow, ClosingMainHidesItAndOtherWindowsCloseNormally) {
    testkit::FakeHost host;
    // The handler's return value decides the close: true for "main" keeps the window alive but
    // hidden, false for "other" lets the host remove it.
    host.set_window_event_handler(
        [&](std::string_view label, WindowEvent event) { return on_window_event(host, label, event); });
    ASSERT_TRUE(host.build_window(main_window_spec(true, {})));
    ASSERT_TRUE(host.build_window(WindowSpec{.label = "other"}));
    EXPECT_TRUE(host.request_close("main"));
    ASSERT_TRUE(host.window("main"));
    EXPECT_FALSE(host.window("main")->visible);
    EXPECT_FALSE(host.request_close("other"));
    EXPECT_FALSE(host.window("other"));
    // The label alone is not enough; an event other than a close request is left unclaimed even
    // for "main".
    EXPECT_FALSE(on_window_event(host, "main", WindowEvent::other));
}

}  // namespace
}  // namespace quarn::shell
