#include "codex_control/onboarding_receipts.hpp"

#include <gmock/gmock.h>

#include <thread>

#include "codex_control/codex_intel.hpp"
#include "platform/base/json.hpp"
#include "platform/base/launch_args.hpp"
#include "support/fake_host.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::codex_control;
using quarn::testkit::Reply;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Fixture mode in a temporary home; the download list comes from a vendor feed on a loopback fake.
class OnboardingReceipts : public ::testing::Test {
protected:
    OnboardingReceipts() : certs(testkit::TestCertificates::create(home.root())), vendor(certs) {
        home.env().set("QUARN_ADMIN_URL", "");
        home.env().unset("QUARN_CODEX_ONBOARDING_SOURCE_SHA");
        home.env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", " installed ");
        codex_intel::set_download_host(codex_intel::DownloadHost{.authority = authority(), .ca_file = certs.ca_file});
        codex_intel::clear_cache();
        set_launch_args(std::vector<std::string>{});
    }
    ~OnboardingReceipts() override {
        codex_intel::clear_cache();
        codex_intel::set_download_host(std::nullopt);
        set_launch_args(std::vector<std::string>{});
    }

    std::string authority() const { return "127.0.0.1:" + std::to_string(vendor.port()); }
    std::string archive() const { return vendor.url("/codex-app-prod/ChatGPT-darwin-x64-9.zip"); }
    void serve_feed() {
        vendor.on(
            "GET", "/codex-app-prod/appcast-x64.xml",
            Reply::text("<item><sparkle:version>9</sparkle:version><enclosure url=\"" + archive() + "\"/></item>"));
    }
    std::vector<std::string> lines() const {
        return testkit::read_lines(home.home() / "quarn" / "controlled-ui" / "codex-onboarding-v1.jsonl");
    }

    testkit::TempHome home;
    testkit::TestCertificates certs;
    testkit::FakeHttpServer vendor;
};

}  // namespace

TEST_F(OnboardingReceipts, LinesAreByteExact) {
    serve_feed();
    record_codex_onboarding_event("codex_download_preflight", "preflight-timeout", 12, "timeout");

    home.env().set("QUARN_CODEX_ONBOARDING_SOURCE_SHA", "  ");
    set_launch_args(std::vector<std::string>{"--quarn-codex-onboarding-source-sha=abc123"});
    record_codex_onboarding_event("install_codex", "dmg-opened", std::nullopt, std::nullopt);

    home.env().set("QUARN_CODEX_ONBOARDING_SOURCE_SHA", " def ");
    record_codex_onboarding_event("install_codex", "dmg-download-started", 0, std::nullopt);

    EXPECT_THAT(
        lines(),
        ElementsAre(
            R"({"schema":"quarn-codex-onboarding-v1","source_sha":null,"mode":"installed","command":"codex_download_preflight","event":"preflight-timeout","elapsed_ms":12,"detail":"timeout","target_url":")" +
                archive() + R"("})",
            R"({"schema":"quarn-codex-onboarding-v1","source_sha":"abc123","mode":"installed","command":"install_codex","event":"dmg-opened","elapsed_ms":null,"detail":null,"target_url":")" +
                archive() + R"("})",
            R"({"schema":"quarn-codex-onboarding-v1","source_sha":" def ","mode":"installed","command":"install_codex","event":"dmg-download-started","elapsed_ms":0,"detail":null,"target_url":")" +
                archive() + R"("})"));
}

TEST_F(OnboardingReceipts, AnEmptyDownloadListNamesTheDiskImage) {
    record_codex_onboarding_event("install_codex", "dmg-download-failed", 3, "unavailable");
    EXPECT_THAT(
        lines(),
        ElementsAre(
            R"({"schema":"quarn-codex-onboarding-v1","source_sha":null,"mode":"installed","command":"install_codex","event":"dmg-download-failed","elapsed_ms":3,"detail":"unavailable","target_url":"https://)" +
            authority() + R"(/codex-app-prod/Codex.dmg"})"));
}

TEST_F(OnboardingReceipts, NothingIsWrittenForUnknownEventsOrOutsideFixtureMode) {
    serve_feed();
    record_codex_onboarding_event("install_codex", "dmg-downloaded", 1, std::nullopt);
    record_codex_onboarding_event("install_codex", "Preflight-reachable", 1, std::nullopt);
    home.env().unset("QUARN_CODEX_ONBOARDING_ACCEPTANCE");
    record_codex_onboarding_event("install_codex", "dmg-opened", 1, std::nullopt);
    EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(OnboardingReceipts, PageRecordsOnlyItsOwnEvents) {
    serve_feed();
    shell::CommandHandlers handlers;
    bind_receipt_commands(handlers);
    auto host = std::make_shared<testkit::FakeHost>();
    auto record = [&](json::Record body) {
        auto answer = shell::dispatch(handlers, "codex_onboarding_record", shell::CallBody::from_json(body), host);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json, "null");
    };
    record({{"event", "manual-fallback-presented"}, {"elapsedMs", 1200}});
    record({{"event", "preflight-reachable"}, {"elapsedMs", 5}});
    record({{"event", "negative-control-no-modal"}, {"elapsedMs", nullptr}});
    const std::string tail = R"(,"detail":null,"target_url":")" + archive() + R"("})";
    EXPECT_THAT(
        lines(),
        ElementsAre(
            R"({"schema":"quarn-codex-onboarding-v1","source_sha":null,"mode":"installed","command":"startCodexMacInstall","event":"manual-fallback-presented","elapsed_ms":1200)" +
                tail,
            R"({"schema":"quarn-codex-onboarding-v1","source_sha":null,"mode":"installed","command":"startCodexMacInstall","event":"negative-control-no-modal","elapsed_ms":null)" +
                tail));
}

TEST_F(OnboardingReceipts, ConcurrentAppendsLeaveWholeLines) {
    serve_feed();
    (void)codex_intel::download_urls();  // warm the cache so that every writer appends at once
    const std::string detail(3000, 'd');
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&] {
            for (int j = 0; j < 25; ++j)
                record_codex_onboarding_event("install_codex", "dmg-download-failed", j, detail);
        });
    for (auto& writer : writers) writer.join();
    auto written = lines();
    EXPECT_EQ(written.size(), 200u);
    for (const auto& line : written) {
        auto parsed = json::parse(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ((*parsed)["detail"], detail);
    }
}
