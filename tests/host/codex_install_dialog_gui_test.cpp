// The loopback app with no Codex installed, under the onboarding fixture that keeps it signed in: the
// install dialog shows over the shell, the page's own hook presses its install button, the native side
// runs the real download check (there is no network here), and the dialog turns to the manual way,
// which the page confirms in the fixture's receipts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "host/app_kit.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_org.hpp"

namespace quarn {
namespace {

using namespace appkit;
using testkit::FakeOrg;

struct Receipt {
    std::string command;
    std::string event;
};

std::vector<Receipt> receipts(const testkit::TempHome& home) {
    std::vector<Receipt> out;
    for (const std::string& line : testkit::read_lines(home.home() / "quarn/controlled-ui/codex-onboarding-v1.jsonl")) {
        auto record = json::parse_strict(line);
        if (record) out.push_back({(*record)["command"], (*record)["event"]});
    }
    return out;
}

bool has_event(const testkit::TempHome& home, std::string_view event) {
    for (const auto& r : receipts(home))
        if (r.event == event) return true;
    return false;
}

TEST(CodexInstallDialog, ShowsOverTheShellAndFallsBackToTheInstallPageWithoutNetwork) {
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    install_stand_in_browser(home);
    FakeOrg org(QUARN_LOOPBACK_ADMIN_PORT);
    home.env().set("QUARN_ADMIN_URL", org.admin_origin());
    // "reachable": the status says Codex is missing and the check probes the real download sources.
    home.env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", "reachable");

    auto launched = std::chrono::steady_clock::now();
    RunningApp app({});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "workspace"); }, 60s))
        << testing::PrintToString(stages(home));
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));

    // The page presses install once; the check's verdict, then the manual way on screen.
    ASSERT_TRUE(wait_for([&] { return has_event(home, "manual-fallback-presented"); }, 60s))
        << testing::PrintToString(stages(home));
    auto fallback_seen = std::chrono::steady_clock::now();
    std::filesystem::create_directories(QUARN_SCREEN_DIR);
    EXPECT_GT(screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/codex-install-manual.png"), 0.01);

    std::vector<std::string> events;
    for (const auto& r : receipts(home)) events.push_back(r.command + " " + r.event);
    EXPECT_THAT(events, testing::ElementsAre(testing::AnyOf("codex_download_preflight preflight-unreachable",
                                                            "codex_download_preflight preflight-timeout"),
                                             "startCodexMacInstall manual-fallback-presented"));
    EXPECT_FALSE(has(stages(home), "boot-reload"));

    auto ms = [](auto d) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf("[ timing ] launch to the manual install way on screen: %lld ms\n", ms(fallback_seen - launched));
}

}  // namespace
}  // namespace quarn
