// The loopback app with no Codex installed, under the onboarding fixture that keeps it signed in: the
// install dialog shows over the shell and the page's own hook presses its install button. Without a
// network the native side's real download check fails and the dialog turns to the manual way; with the
// vendor's download host answered on loopback, the real download runs and the dialog follows its
// progress to the opened installer. The page confirms each in the fixture's receipts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/app_kit.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_http_server.hpp"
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

// Inside the private network only: this process and its children see `file` in place of `target`.
::testing::AssertionResult bind_file(const std::filesystem::path& file, const char* target) {
    if (::mount(file.c_str(), target, nullptr, MS_BIND, nullptr) != 0)
        return ::testing::AssertionFailure() << "bind " << target << ": " << std::strerror(errno);
    return ::testing::AssertionSuccess();
}

// A mount namespace of its own, so that the host names and the trusted CA set below stay in this test.
::testing::AssertionResult enter_private_mounts() {
    if (::unshare(CLONE_NEWNS) != 0) return ::testing::AssertionFailure() << "unshare: " << std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return ::testing::AssertionFailure() << "private mounts: " << std::strerror(errno);
    return ::testing::AssertionSuccess();
}

// A real ZIP of a small app bundle, a little over 1 MiB so that the download takes several chunks.
std::string make_zip() {
    testkit::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Codex.app/Contents/MacOS");
    testkit::write_file(dir.path() / "Codex.app/Contents/Info.plist", "CFBundleIdentifier=com.openai.codex\n");
    std::string noise(1024 * 1024 + 4321, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    testkit::write_file(dir.path() / "Codex.app/Contents/MacOS/Codex", noise);
    auto zipped = process::run({.argv = {"zip", "-q", "-r", "-X", "-0", "Codex.zip", "Codex.app"}, .cwd = dir.path()});
    if (!zipped || !zipped->success()) return "";
    return testkit::read_file(dir.path() / "Codex.zip");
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

TEST(CodexInstallDialog, FollowsTheRealDownloadToTheOpenedInstaller) {
    ASSERT_TRUE(testkit::enter_private_network());
    ASSERT_TRUE(enter_private_mounts());
    testkit::TempHome home;
    install_stand_in_browser(home);
    std::string zip = make_zip();
    ASSERT_FALSE(zip.empty());

    // The vendor's download host of the build settings, answered on loopback port 443 with a CA this
    // test made and the app's TLS library now trusts.
    const std::string vendor_host = "downloads.codex-vendor.example";
    auto certs = testkit::TestCertificates::create(home.root(), "DNS:" + vendor_host + ",DNS:localhost,IP:127.0.0.1");
    testkit::write_file(home.root() / "hosts", "127.0.0.1 localhost " + vendor_host + "\n::1 localhost\n");
    ASSERT_TRUE(bind_file(home.root() / "hosts", "/etc/hosts"));
    ASSERT_TRUE(bind_file(certs.ca_file, "/etc/ssl/certs/ca-certificates.crt"));
    testkit::FakeHttpServer vendor(certs, testkit::FixedPort{443});
    const std::string archive = "/codex-app-prod/ChatGPT-darwin-x64-26.1.zip";
    vendor.on("GET", "/codex-app-prod/appcast-x64.xml",
              testkit::Reply::text(
                  "<rss><channel><item><sparkle:version>26</sparkle:version><enclosure url=\"https://" + vendor_host +
                  archive + "\" length=\"" + std::to_string(zip.size()) + "\"/></item></channel></rss>"));
    vendor.on("GET", archive, testkit::Reply{.body = zip, .content_type = "application/zip"});
    // The download check asks for the archive's head only.
    vendor.on("HEAD", archive, testkit::Reply{.body = zip, .content_type = "application/zip"});

    // `open` hands the archive to the system on macOS; here a stand-in that notes what it was given.
    auto bin = home.root() / "bin";
    std::filesystem::create_directories(bin);
    auto opened = home.root() / "opened.txt";
    testkit::write_file(bin / "open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    std::filesystem::permissions(bin / "open", std::filesystem::perms::owner_all);
    // `xattr` marks the archive for the system's own check before the first start; here it notes the mark.
    auto marked = home.root() / "marked.txt";
    testkit::write_file(bin / "xattr", "#!/bin/sh\nprintf '%s %s\\n' \"$2\" \"$4\" >> '" + marked.string() + "'\n");
    std::filesystem::permissions(bin / "xattr", std::filesystem::perms::owner_all);
    home.env().set("PATH", bin.string() + ":" + std::string(std::getenv("PATH")));

    FakeOrg org(QUARN_LOOPBACK_ADMIN_PORT);
    home.env().set("QUARN_ADMIN_URL", org.admin_origin());
    home.env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", "reachable");

    auto launched = std::chrono::steady_clock::now();
    RunningApp app({});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "workspace"); }, 60s))
        << testing::PrintToString(stages(home));
    ASSERT_TRUE(wait_for([&] { return has_event(home, "dmg-opened"); }, 60s))
        << testkit::read_file(home.home() / "quarn/controlled-ui/codex-onboarding-v1.jsonl") << " vendor requests "
        << vendor.requests().size();
    auto opened_seen = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    std::filesystem::create_directories(QUARN_SCREEN_DIR);
    EXPECT_GT(screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/codex-install-opened.png"), 0.01);

    std::vector<std::string> events;
    for (const auto& r : receipts(home)) events.push_back(r.command + " " + r.event);
    EXPECT_THAT(events, testing::ElementsAre("codex_download_preflight preflight-reachable",
                                             "install_codex dmg-download-started", "install_codex dmg-opened"));
    auto placed = home.home() / "Library/Application Support/quarn/codex-download/Codex.zip";
    EXPECT_TRUE(testkit::read_file(placed) == zip);
    EXPECT_THAT(testkit::read_lines(opened), testing::ElementsAre(placed.string()));
    EXPECT_THAT(testkit::read_lines(marked), testing::ElementsAre("com.apple.quarantine " + placed.string()));
    EXPECT_FALSE(vendor.requests_to(archive).empty());

    auto ms = [](auto d) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf("[ timing ] launch to the installer opened (1 MiB over loopback TLS): %lld ms\n",
                ms(opened_seen - launched));
}

}  // namespace
}  // namespace quarn
