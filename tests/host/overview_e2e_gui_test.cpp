// The loopback app signed in against the loopback organisation, on its first view: the Overview with
// the organisation's models, the gateway it was configured for, Codex as the stand-in tools report it and
// the release notes of a loopback download server; its self-test button runs the real self-test against
// the organisation's gateway and the results panel lists its steps. Then the app is started again on the
// same home, signed in, and the time to the Overview is reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "host/app_kit.hpp"
#include "host/sign_in_walk.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_org.hpp"
#include "support/stand_ins.hpp"
#include "support/x_input.hpp"

namespace quarn {
namespace {

using namespace appkit;
using testkit::FakeOrg;

const std::string changelog_path = "/quarn/changelog.json";

// Newer than any build, so the card has an entry to show whatever this build's version is.
const char* const changelog = R"({"entries":[{"version":"99.1.0","date":"2026-12-01","highlights":{
  "en":["Loopback release notes reach the Overview."],"zh":["回环发布说明出现在概览中。"]}}]})";

// The gateway tile's self-test button in the 960x640 window: its column is fixed, its height moves with
// the banners above the cards and with the language, so the click walks down the tile until a run
// starts; a click beside the button lands on the tile's text and does nothing.
constexpr int selftest_x = 650;
constexpr int selftest_rows[] = {323, 339, 307, 291, 275, 259, 355, 371};

std::string screen(const std::string& name) {
    std::filesystem::create_directories(QUARN_SCREEN_DIR);
    return std::string(QUARN_SCREEN_DIR) + "/" + name;
}

// Signs in once the sign-in screen is up.
void sign_in(const RunningApp& app, const testkit::TempHome& home, FakeOrg& org) {
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "login"); }, 60s))
        << testing::PrintToString(stages(home));
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    std::string id = window_id(app.pid());
    ASSERT_FALSE(id.empty()) << main_window_line(app.pid());
    sign_in_with_pasted_token(home, org, id);
}

std::size_t model_calls(FakeOrg& org) {
    return org.gateway().requests_to("/v1/responses").size();
}

TEST(OverviewEndToEnd, ShowsTheOrganisationAndRunsTheSelftestAgainstItsGateway) {
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    install_stand_in_browser(home);
    // Codex as the status reads it: a CLI on PATH and a process that pgrep finds.
    testkit::StandIns tools;
    tools.add("codex", "echo 'codex-cli 0.58.0'");
    tools.add("pgrep", "echo 4242");
    FakeOrg org(QUARN_LOOPBACK_ADMIN_PORT);
    home.env().set("QUARN_ADMIN_URL", org.admin_origin());
    testkit::FakeHttpServer downloads(testkit::FixedPort{QUARN_LOOPBACK_DOWNLOAD_PORT});
    // The page fetches the notes from its own scheme.
    downloads.on("GET", changelog_path,
                 testkit::Reply{.body = changelog, .headers = {{"Access-Control-Allow-Origin", "*"}}});

    {
        RunningApp app({});
        ASSERT_TRUE(app.started());
        sign_in(app, home, org);
        if (HasFatalFailure()) return;

        // Applied: Codex's configuration names the organisation's gateway.
        auto config = home.codex_home() / "config.toml";
        ASSERT_TRUE(wait_for(
            [&] {
                return std::filesystem::exists(config) &&
                       testkit::read_file(config).find(org.gateway_base_url()) != std::string::npos;
            },
            60s));
        bool fetched = wait_for([&] { return !downloads.requests_to(changelog_path).empty(); }, 60s);
        // The picture once the window holds still.
        EXPECT_GT(screenshot_window(app.pid(), screen("overview-signed-in.png")), 0.01);
        ASSERT_TRUE(fetched) << downloads.requests().size() << " requests to the download server";

        // The self-test button of the gateway tile.
        std::size_t before = model_calls(org);
        std::string id = window_id(app.pid());
        ASSERT_FALSE(id.empty()) << main_window_line(app.pid());
        testkit::xdotool({"windowactivate", "--sync", id});
        bool started = false;
        for (int y : selftest_rows) {
            testkit::click(id, selftest_x, y);
            if ((started = wait_for([&] { return model_calls(org) > before; }, 15s))) break;
        }
        ASSERT_TRUE(started || wait_for([&] { return model_calls(org) > before; }, 60s))
            << "no streaming request reached the gateway";
        auto probe = org.gateway().requests_to("/v1/responses").back();
        EXPECT_EQ(probe.header("authorization"), "Bearer " + std::string(FakeOrg::gateway_token));
        // The token check before the streaming request, with the same token.
        auto listed = org.gateway().requests_to("/v1/models");
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(listed.back().header("authorization"), "Bearer " + std::string(FakeOrg::gateway_token));
        EXPECT_GT(screenshot_window(app.pid(), screen("overview-selftest.png")), 0.01);
        EXPECT_FALSE(has(stages(home), "boot-reload"));
    }

    // Started again on the same home: signed in, straight to the Overview.
    auto log = home.codex_home() / "quarn-webview-startup.jsonl";
    std::filesystem::remove(log);
    std::size_t fetched = downloads.requests_to(changelog_path).size();
    auto launched = std::chrono::steady_clock::now();
    RunningApp again({});
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(wait_for([&] { return has(stages(home), "dom-ready"); }, 60s)) << testing::PrintToString(stages(home));
    auto dom_ready = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "workspace"); }, 60s))
        << testing::PrintToString(stages(home));
    auto shell_ready = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for([&] { return downloads.requests_to(changelog_path).size() > fetched; }, 60s));
    auto overview_mounted = std::chrono::steady_clock::now();
    EXPECT_FALSE(has_record(home, "ui-ready", "login"));
    EXPECT_GT(screenshot_window(again.pid(), screen("overview-relaunched.png")), 0.01);

    // Seen by polling the start-up log and the download server every 100 ms; reported, never asserted.
    auto ms = [&](auto at) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(at - launched).count());
    };
    std::printf(
        "[ timing ] signed-in relaunch: dom-ready %lld ms; ui-ready workspace %lld ms; Overview's release notes "
        "requested %lld ms\n",
        ms(dom_ready), ms(shell_ready), ms(overview_mounted));
}

}  // namespace
}  // namespace quarn
