#include "codex_control/status_threads.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "codex_control/codex_world.hpp"
#include "support/fake_host.hpp"

using namespace quarn;
using namespace quarn::codex_control;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::shared_ptr<testkit::FakeHost> host_with_tray() {
    auto host = std::make_shared<testkit::FakeHost>();
    EXPECT_TRUE(host->build_tray(
        {.id = "quarn-tray",
         .menu = {{.id = "tray_open", .text = "打开 quarn 主窗口"}, {.id = "tray_codex", .text = "启动 Codex"}}}));
    return host;
}

std::size_t version_reads(const testkit::CodexWorld& world) {
    std::size_t n = 0;
    for (const auto& line : world.sequence()) n += line.ends_with("CFBundleShortVersionString");
    return n;
}

}  // namespace

TEST(StatusPoller, TrayTextFollowsTheStatus) {
    EXPECT_EQ(tray_codex_text({.installed = false, .running = true}), "安装 Codex");
    EXPECT_EQ(tray_codex_text({.installed = true, .running = false}), "启动 Codex");
    EXPECT_EQ(tray_codex_text({.installed = true, .running = true}), "呼出 Codex 窗口");
}

TEST(StatusPoller, WaitsFirstThenRefreshesEveryTwentiethPass) {
    testkit::CodexWorld world;
    auto host = host_with_tray();
    ASSERT_TRUE(host->set_tray_item_enabled("tray_codex", false));

    // The injected clock: records every pause, installs Codex after the third pass, stops after 45.
    std::vector<std::chrono::milliseconds> pauses;
    auto sleep = [&](std::chrono::milliseconds pause) {
        pauses.push_back(pause);
        if (pauses.size() == 4) world.add_bundle({.version = "2.0.0"});
        return pauses.size() <= 45;
    };
    run_codex_status_poller(host, "tray_codex", {.sleep = sleep});

    ASSERT_EQ(pauses.size(), 46u);
    EXPECT_EQ(pauses.front(), 400ms);
    for (std::size_t i = 1; i < pauses.size(); ++i) EXPECT_EQ(pauses[i], 3000ms) << i;

    auto statuses = host->emitted("codex-status");
    ASSERT_EQ(statuses.size(), 45u);
    // Installed after pass 2, but only the forced pass 20 notices it.
    for (std::size_t pass = 0; pass < statuses.size(); ++pass) {
        SCOPED_TRACE(pass);
        auto status = statuses[pass].json();
        EXPECT_EQ(status["installed"], pass >= 20);
        EXPECT_EQ(status["version"], pass >= 20 ? json::Record("2.0.0") : json::Record(nullptr));
    }
    EXPECT_EQ(statuses.back().payload, R"({"installed":true,"version":"2.0.0","running":false,"auto_update":true})");
    EXPECT_EQ(version_reads(world), 2u) << "passes 20 and 40 read the bundle's version";
    EXPECT_EQ(host->tray_item_text("tray_codex"), "启动 Codex");
    EXPECT_EQ(host->tray_item_enabled("tray_codex"), true);
}

TEST(StatusPoller, ShortTimingsAreParameters) {
    testkit::CodexWorld world;
    world.add_bundle({});
    world.set_running();
    auto host = host_with_tray();
    std::vector<std::chrono::milliseconds> pauses;
    run_codex_status_poller(host, "tray_codex",
                            {.first_delay = 1ms, .interval = 2ms, .force_every = 2, .sleep = [&](auto pause) {
                                 pauses.push_back(pause);
                                 return pauses.size() <= 4;
                             }});
    EXPECT_THAT(pauses, ElementsAre(1ms, 2ms, 2ms, 2ms, 2ms));
    EXPECT_EQ(host->tray_item_text("tray_codex"), "呼出 Codex 窗口");
    EXPECT_EQ(version_reads(world), 2u) << "passes 0 and 2 of 4";
}

TEST(StatusPoller, TrayAndBroadcastFailuresDoNotStopIt) {
    testkit::CodexWorld world;
    auto host = std::make_shared<testkit::FakeHost>();  // no tray: both setters fail
    host->fail_emits("window gone");
    int passes = 0;
    run_codex_status_poller(host, "tray_codex", {.sleep = [&](auto) { return passes++ < 3; }});
    EXPECT_TRUE(host->wait_for_attempts(3, 0ms));
}

TEST(StatusPoller, RunsOnItsOwnThread) {
    testkit::CodexWorld world;
    auto host = host_with_tray();
    // Two quick passes, then the thread parks for longer than the test lives.
    auto calls = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(start_codex_status_poller(host, "tray_codex", {.sleep = [calls](auto) {
                                              if (++*calls > 2) std::this_thread::sleep_for(1h);
                                              return true;
                                          }}));
    EXPECT_TRUE(host->wait_for_emits(2));
    EXPECT_EQ(host->tray_item_text("tray_codex"), "安装 Codex");
}

TEST(Prewarm, BroadcastsTheCommandLineOnce) {
    struct Case {
        const char* name;
        bool bundle;
        const char* line;
        bool ready;
    };
    for (const Case& c : {Case{"bundle", true, "[quarn] codex prewarm: ready=true\n", true},
                          Case{"nothing", false, "[quarn] codex prewarm: ready=false\n", false}}) {
        SCOPED_TRACE(c.name);
        testkit::CodexWorld world;
        if (c.bundle) world.add_bundle({});
        auto host = std::make_shared<testkit::FakeHost>();
        ::testing::internal::CaptureStderr();
        run_codex_prewarm(host);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        auto events = host->emitted("codex-prewarm");
        ASSERT_EQ(events.size(), 1u);
        std::string path =
            c.bundle ? json::dump(json::Map((world.apps() / "Codex.app/Contents/Resources/codex").string())) : "null";
        EXPECT_EQ(events[0].payload,
                  std::string(R"({"path":)") + path + R"(,"ready":)" + (c.ready ? "true" : "false") + "}");
    }
}

TEST(TrayCodexAction, InstallsLaunchesOrFocusesByTheCurrentStatus) {
    testkit::CodexWorld world;
    auto host = std::make_shared<testkit::FakeHost>();
    int installs = 0;
    auto install = [&](const AppHandle&) { ++installs; };

    tray_codex_action(host, install);
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(world.calls("open").empty());

    auto bundle = world.add_bundle({});
    (void)compute_codex_status(Refresh::force);
    tray_codex_action(host, install);
    EXPECT_THAT(world.calls("open"), ElementsAre(ElementsAre(bundle.string())));

    world.set_running();
    tray_codex_action(host, install);
    EXPECT_THAT(world.calls("osascript"), ElementsAre(ElementsAre("-e", R"(tell application "Codex" to activate)")));
    EXPECT_EQ(installs, 1);

    world.set_state("osascript-exit", "1");
    ::testing::internal::CaptureStderr();
    tray_codex_action(host, install);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[quarn] tray Codex action failed: 呼出 Codex 窗口失败（应用未响应）\n");
}
