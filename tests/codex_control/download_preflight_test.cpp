#include "codex_control/download_preflight.hpp"

#include <gmock/gmock.h>

#include <future>

#include "codex_control/codex_intel.hpp"
#include "support/fake_host.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::codex_control;
using namespace std::chrono_literals;
using quarn::testkit::Reply;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr const char* mirror_path = "/codex/mac-x64/26.1.zip";
constexpr const char* official_path = "/codex-app-prod/ChatGPT-darwin-x64-26.1.zip";

// The admin manifest names a mirror and the official archive, both on the vendor's loopback fake.
class DownloadPreflight : public ::testing::Test {
protected:
    DownloadPreflight() : certs(testkit::TestCertificates::create(home.root())), admin(certs), vendor(certs) {
        home.env().set("QUARN_ADMIN_URL", admin.origin());
        home.env().unset("QUARN_CODEX_ONBOARDING_ACCEPTANCE");
        codex_intel::set_download_host(codex_intel::DownloadHost{
            .authority = "127.0.0.1:" + std::to_string(vendor.port()), .ca_file = certs.ca_file});
        codex_intel::clear_cache();
        admin.on("GET", "/api/v1/codex/manifest",
                 Reply::json(R"({"mirror":{"available":true,"baseUrl":")" + vendor.origin() +
                             R"("},"platforms":{"mac-x64":{"latest":{"officialUrl":")" + vendor.url(official_path) +
                             R"(","mirrorKey":"codex/mac-x64/26.1.zip"}}}})"));
    }
    ~DownloadPreflight() override {
        codex_intel::clear_cache();
        codex_intel::set_download_host(std::nullopt);
    }

    std::string call(PreflightTiming timing) {
        shell::CommandHandlers handlers;
        bind_preflight_commands(handlers, timing);
        auto answer =
            shell::dispatch(handlers, "codex_download_preflight", shell::CallBody::from_json(json::Record::object()),
                            std::make_shared<testkit::FakeHost>());
        EXPECT_TRUE(answer.ok);
        return answer.json;
    }
    std::vector<std::string> receipts() const {
        return testkit::read_lines(home.home() / "quarn" / "controlled-ui" / "codex-onboarding-v1.jsonl");
    }

    testkit::TempHome home;
    testkit::TestCertificates certs;
    testkit::FakeAdminServer admin;
    testkit::FakeHttpServer vendor;
};

Reply status_after(int status, std::chrono::milliseconds delay) {
    Reply reply = Reply::text("", status);
    reply.delay = delay;
    return reply;
}

constexpr const char* reachable = R"({"reachable":true,"timed_out":false,"error":null})";
constexpr const char* timed_out = R"({"reachable":false,"timed_out":true,"error":"timeout"})";

}  // namespace

TEST_F(DownloadPreflight, VerdictOfEveryUrl) {
    struct Case {
        const char* name;
        Reply mirror;
        Reply official;
        std::string verdict;
    };
    const Case cases[] = {
        {"404 mirror first, 200 official later", status_after(404, 0ms), status_after(200, 300ms), reachable},
        {"200 official first, 404 mirror later", status_after(404, 300ms), status_after(200, 0ms), reachable},
        {"fast 404, stalled official", status_after(404, 0ms), status_after(200, 10s), timed_out},
        {"stalled mirror, later 404", status_after(200, 10s), status_after(404, 300ms), timed_out},
        {"both fail: the later one is kept", status_after(503, 300ms), status_after(404, 0ms),
         R"({"reachable":false,"timed_out":false,"error":"HTTP 503"})"},
        {"redirect to a 200", Reply::redirect("/elsewhere.zip"), status_after(404, 0ms), reachable},
    };
    vendor.on("HEAD", "/elsewhere.zip", Reply::text(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vendor.on("HEAD", mirror_path, [r = c.mirror](const auto&) { return r; });
        vendor.on("HEAD", official_path, [r = c.official](const auto&) { return r; });
        EXPECT_EQ(call({.wait = 5s, .per_url = 1s}), c.verdict);
    }
    EXPECT_THAT(receipts(), IsEmpty()) << "no receipts outside fixture mode";
}

TEST_F(DownloadPreflight, OneUrlVerdicts) {
    vendor.on("HEAD", "/gone", Reply::text("", 410));
    const std::pair<std::string, CodexDownloadPreflight> cases[] = {
        {vendor.url("/gone"), {false, false, "HTTP 410"}},
        {"https://127.0.0.1:" + std::to_string(testkit::unused_loopback_port()) + "/x", {false, false, "unavailable"}},
        {"not a url", {false, false, "invalid-url"}},
    };
    for (const auto& [url, verdict] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(codex_download_preflight_probe_url(url), verdict);
    }
}

TEST_F(DownloadPreflight, NoUrlAtAll) {
    admin.on("GET", "/api/v1/codex/manifest", [](const auto&) { return Reply::json("{}", 404); });
    EXPECT_EQ(call({}), R"({"reachable":false,"timed_out":false,"error":"Intel Codex manifest unavailable"})");
}

TEST_F(DownloadPreflight, AHangingManifestFetchTimesOutWhileItStillHangs) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    admin.on("GET", "/api/v1/codex/manifest", [released](const auto&) {
        released.wait_for(30s);
        return Reply::json("{}", 404);
    });
    EXPECT_EQ(call({.wait = 200ms, .per_url = 1s}), timed_out);
    EXPECT_EQ(released.wait_for(0s), std::future_status::timeout) << "answered before the fetch ended";
    release->set_value();
}

TEST_F(DownloadPreflight, FixedVerdictsOfTheFixtureModes) {
    struct Case {
        const char* mode;
        std::string verdict;
        std::string receipt_tail;
    };
    const std::string target = vendor.origin() + mirror_path;
    const Case cases[] = {
        {"timeout", timed_out, R"(","detail":"timeout","target_url":")"},
        {"fallback", R"({"reachable":false,"timed_out":false,"error":"unavailable"})",
         R"(","detail":"unavailable","target_url":")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        home.env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", c.mode);
        EXPECT_EQ(call({.wait = 30s, .per_url = 30s}), c.verdict);
        EXPECT_THAT(vendor.requests(), IsEmpty());
    }
    auto lines = receipts();
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[i]);
        auto parsed = json::parse(lines[i]);
        ASSERT_TRUE(parsed);
        EXPECT_EQ((*parsed)["mode"], cases[i].mode);
        EXPECT_EQ((*parsed)["command"], "codex_download_preflight");
        EXPECT_EQ((*parsed)["event"], i == 0 ? "preflight-timeout" : "preflight-unreachable");
        EXPECT_TRUE((*parsed)["elapsed_ms"].is_number_unsigned());
        EXPECT_EQ((*parsed)["detail"], i == 0 ? "timeout" : "unavailable");
        EXPECT_EQ((*parsed)["target_url"], target);
    }
}

TEST_F(DownloadPreflight, TheReachableFixtureModeProbes) {
    home.env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", "reachable");
    vendor.on("HEAD", official_path, Reply::text(""));
    EXPECT_EQ(call({.wait = 5s, .per_url = 1s}), reachable);
    auto lines = receipts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr(R"("event":"preflight-reachable")"));
    EXPECT_THAT(lines[0], ::testing::HasSubstr(R"("detail":null)"));
}
