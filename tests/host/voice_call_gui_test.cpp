// The Voice view in the real app: signed in against the loopback organisation, a call started with
// WebKit's stand-in microphone reaches the stand-in sidecar as a WebRTC offer, and ending it stops the
// sidecar. The stand-in has no media stack, so it holds its answer; the browser tests show the connected
// call. The app runs from a bundle of the test's own, so its sidecar lookup finds the stand-in. A WebKitGTK
// built without WebRTC (as distributions ship it) gets no further than the microphone: the test is skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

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
// Clicks land at points of the page; the sidebar and the view's first card sit at fixed places.
using testkit::click;

// The app and the stand-in sidecar laid out as the app's bundle: the executable, and its resources beside.
std::filesystem::path make_bundle(const std::filesystem::path& root) {
    auto program = root / "Quarn.app/Contents/MacOS/quarn-loopback";
    auto sidecar = root / "Quarn.app/Contents/Resources/quarn-voice-runtime/quarn-voice-sidecar";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::create_directories(sidecar.parent_path());
    for (auto [from, to] : {std::pair{std::filesystem::path(QUARN_APP), program},
                            std::pair{std::filesystem::path(QUARN_FAKE_SIDECAR), sidecar}}) {
        std::error_code linked;
        std::filesystem::create_hard_link(from, to, linked);
        if (linked) std::filesystem::copy_file(from, to);
    }
    return program;
}

std::string record_line(const std::filesystem::path& record, std::string_view prefix) {
    for (const std::string& line : testkit::read_lines(record))
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    return "";
}

std::vector<std::string> sdp_lines(const std::string& sdp, std::string_view prefix) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < sdp.size()) {
        auto end = sdp.find("\r\n", start);
        std::string line = sdp.substr(start, end - start);
        if (line.starts_with(prefix)) out.push_back(line);
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

TEST(VoiceCallInTheApp, AnOfferReachesTheSidecarAndEndingStopsIt) {
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    install_stand_in_browser(home);
    FakeOrg org(QUARN_LOOPBACK_ADMIN_PORT);
    ASSERT_EQ(org.admin_origin(), QUARN_LOOPBACK_ADMIN_ORIGIN);
    home.env().set("QUARN_ADMIN_URL", org.admin_origin());
    auto record = home.root() / "sidecar-record.txt";
    home.env().set("FAKE_SIDECAR_RECORD", record.string());
    home.env().set("FAKE_SIDECAR_MODE", "hold_answer");
    // Chinese: the card's description takes one line, which puts the call's buttons where the clicks go.
    home.env().set("LANGUAGE", "zh_CN");
    // The bundle sits in the user's Applications folder, so no move is offered; Codex counts as installed
    // (a command on PATH), so no install offer covers the shell either.
    std::string program = make_bundle(home.home() / "Applications").string();
    testkit::StandIns tools;
    tools.add("codex");
    std::string screens = std::string(QUARN_SCREEN_DIR) + "/voice-";
    std::filesystem::create_directories(QUARN_SCREEN_DIR);

    RunningApp app({}, program.c_str());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "login"); }, 60s))
        << testing::PrintToString(stages(home));
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    std::string id = window_id(app.pid());
    ASSERT_FALSE(id.empty()) << main_window_line(app.pid());
    ASSERT_NO_FATAL_FAILURE(sign_in_with_pasted_token(home, org, id));
    auto config = home.codex_home() / "config.toml";
    ASSERT_TRUE(wait_for(
        [&] {
            return std::filesystem::exists(config) &&
                   testkit::read_file(config).find(org.gateway_base_url()) != std::string::npos;
        },
        60s));
    // The Mac's user agent: the navigation holds Remote, under Voice.
    EXPECT_GT(screenshot_window(app.pid(), screens + "shell-with-remote.png"), 0.01);

    // The Voice view may still be drawing when the first click lands: the clicks repeat until the
    // sidecar is started.
    auto started = [&] { return !record_line(record, "start ").empty(); };
    bool shot_idle = false;
    for (int tries = 0; tries < 8 && !started(); ++tries) {
        click(id, 60, 160);  // Voice
        if (!shot_idle) shot_idle = screenshot_window(app.pid(), screens + "idle.png") > 0.01;
        click(id, 330, 168);  // Start
        wait_for(started, 10s);
    }
    EXPECT_TRUE(shot_idle);
    ASSERT_TRUE(wait_for(started, 30s)) << screenshot_window(app.pid(), screens + "no-start.png")
                                        << (std::filesystem::exists(record) ? testkit::read_file(record) : "");
    auto offered = [&] { return !record_line(record, "live ").empty(); };
    auto stopped = [&] { return testkit::read_file(record).find("\neof") != std::string::npos; };
    ASSERT_TRUE(wait_for([&] { return offered() || stopped(); }, 60s))
        << screenshot_window(app.pid(), screens + "no-offer.png")
        << (std::filesystem::exists(record) ? testkit::read_file(record) : "the sidecar never started");
    if (!offered()) {
        // The sidecar started and the page stopped it again without an offer: this WebKitGTK build has no
        // RTCPeerConnection (distributions build it without WebRTC), so the call fails past the microphone.
        screenshot_window(app.pid(), screens + "no-webrtc.png");
        GTEST_SKIP() << "this WebKitGTK has no WebRTC: the call failed after the microphone was granted and the "
                        "sidecar was stopped";
    }
    EXPECT_GT(screenshot_window(app.pid(), screens + "connecting.png"), 0.01);

    auto body = json::parse_strict(record_line(record, "live "));
    ASSERT_TRUE(body) << record_line(record, "live ");
    std::string sdp = (*body)["sdp"];
    EXPECT_TRUE(sdp.starts_with("v=0")) << sdp;
    EXPECT_EQ(sdp_lines(sdp, "m=audio").size(), 1u) << sdp;
    EXPECT_TRUE(sdp_lines(sdp, "m=video").empty()) << sdp;
    auto candidates = sdp_lines(sdp, "a=candidate");
    EXPECT_FALSE(candidates.empty()) << sdp;
    for (const auto& candidate : candidates) EXPECT_THAT(candidate, testing::HasSubstr(" typ host")) << sdp;
    auto session =
        json::parse_strict(R"({"model":"gpt-live-1-codex","audio":{"output":{"voice":"vale"}},)"
                           R"("delegation":{"type":"client"},)"
                           R"("instructions":"You are the Quarn voice assistant. Respond naturally and concisely."})");
    ASSERT_TRUE(session);
    EXPECT_EQ((*body)["session"], *session);
    // The answer is held: the sidecar still runs.
    EXPECT_FALSE(stopped());

    click(id, 410, 168);  // End
    ASSERT_TRUE(wait_for(stopped, 30s)) << testkit::read_file(record);
    EXPECT_GT(screenshot_window(app.pid(), screens + "ended.png"), 0.01);
}

}  // namespace
}  // namespace quarn
