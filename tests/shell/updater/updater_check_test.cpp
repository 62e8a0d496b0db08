// The update check against a release manifest served over loopback HTTPS: which versions are offered,
// which entry fits the build, and the texts of the failures the page tells apart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "shell/updater/manifest.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/semver.hpp"
#include "shell/updater/updater.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

namespace quarn::shell::updater {
namespace {

// Replaces whatever the route answered before (queued replies would answer in turn).
void serve(testkit::FakeHttpServer& server, const std::string& path, testkit::Reply reply) {
    // The handler holds its own copy of the reply, because it answers requests after serve has
    // returned.
    server.on("GET", path, [reply](const testkit::RecordedRequest&) { return reply; });
}

using testing::HasSubstr;
using testing::StartsWith;

// How the page recognises "no archive for this platform", as its start-up duties describe it.
const std::regex page_platform_pattern("fallback platforms|none of .*platform|no .*platform.*( found| available)",
                                       std::regex::icase);

class UpdateCheck : public testing::Test {
protected:
    // The certificates are written into dir and the server is started with them, so the members
    // have to stay declared in the order dir, certs, server.
    UpdateCheck() : certs(testkit::TestCertificates::create(dir.path())), server(certs) {}

    // The target is given explicitly, so the expected entry does not depend on the machine that
    // runs the test. The key can be a placeholder because checking for an update never verifies an
    // archive; ca_file makes the client accept the test server's certificate.
    Updater updater(std::string current = "0.7.2035", std::string target = "linux-x86_64") {
        return Updater(UpdaterSettings{.endpoint = server.url(std::string(manifest_path)),
                                       .public_key = "unused",
                                       .current_version = std::move(current),
                                       .target = std::move(target),
                                       .ca_file = certs.ca_file});
    }

    testkit::TempDir dir;
    testkit::TestCertificates certs;
    testkit::FakeHttpServer server;
};

constexpr std::string_view linux_entry =
    R"("platforms":{"linux-x86_64":{"url":"https://127.0.0.1/u.tar.gz","signature":"c2ln"}})";

// The parameter rest is a piece of JSON members without outer braces. It follows a comma, so it
// must hold at least one member or the text is not valid JSON.
std::string manifest(std::string_view version, std::string_view rest = linux_entry) {
    return R"({"version":")" + std::string(version) + R"(","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z",)" +
           std::string(rest) + "}";
}

TEST_F(UpdateCheck, OffersOnlyANewerVersion) {
    struct Case {
        std::string current;
        std::string offered;
        bool offer;
    };
    // The numbers compare as numbers: 0.7.10 is above 0.7.9 although it sorts below it as text. A
    // pre-release ranks under its release, so 0.7.2035-rc.9 is not an update for 0.7.2035, while
    // 0.7.2036-rc.1 is. Build data after "+" does not count. Within a pre-release, more parts win
    // over fewer when the rest is equal, and a word ranks above a number, so alpha.beta is newer
    // than alpha.1.
    const Case cases[] = {
        {"0.7.2035", "0.7.2036", true},
        {"0.7.2035", "0.8.0", true},
        {"0.7.2035", "1.0.0-beta.1", true},
        {"0.7.2035", "0.7.2036-rc.1", true},
        {"0.7.2035", "0.7.2035", false},
        {"0.7.2035", "0.7.2034", false},
        {"0.7.2035", "0.7.2035-rc.9", false},
        {"0.7.2035", "0.7.2035+build.7", false},
        {"0.7.9", "0.7.10", true},
        {"1.0.0-alpha.10", "1.0.0-alpha.9", false},
        {"1.0.0-alpha", "1.0.0-alpha.1", true},
        {"1.0.0-alpha.beta", "1.0.0-alpha.1", false},
    };
    for (const auto& c : cases) {
        serve(server, std::string(manifest_path), testkit::Reply::json(manifest(c.offered)));
        auto offer = updater(c.current).check();
        // The answer has two layers: a failed result means that the check itself went wrong, while
        // a good result with an empty optional means there is nothing newer. An older version must
        // be the second, not an error.
        ASSERT_TRUE(offer) << c.offered << ": " << offer.error();
        EXPECT_EQ(offer->has_value(), c.offer) << c.current << " → " << c.offered;
    }
}

TEST_F(UpdateCheck, ANewerVersionGivesTheRecordThePageReads) {
    serve(server, std::string(manifest_path), testkit::Reply::json(manifest("0.7.2036")));
    auto offer = updater().check();
    ASSERT_TRUE(offer) << offer.error();
    ASSERT_TRUE(offer->has_value());
    // The comparison is on text, so the order of the keys counts as well. The date comes back
    // exactly as the manifest wrote it.
    EXPECT_EQ(json::dump((*offer)->to_json()),
              R"({"version":"0.7.2036","currentVersion":"0.7.2035","date":"2026-12-01T10:00:00Z","body":"Fixes"})");
    auto requests = server.requests_to(std::string(manifest_path));
    // One check costs one request for the manifest; the archive is left to the install step.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
}

TEST_F(UpdateCheck, NotesAndDateMayBeAbsent) {
    serve(server, std::string(manifest_path),
          testkit::Reply::json(R"({"version":"0.7.2036","url":"https://127.0.0.1/u.tar.gz","signature":"c2ln"})"));
    auto offer = updater().check();
    // The message asks for the error just when there is one, since a good result holds none.
    ASSERT_TRUE(offer && offer->has_value()) << (offer ? "" : offer.error());
    EXPECT_EQ(json::dump((*offer)->to_json()),
              R"({"version":"0.7.2036","currentVersion":"0.7.2035","date":null,"body":null})");
}

TEST_F(UpdateCheck, AManifestForMacOSOnlyFailsWithTheTextThePageTakesForNoPlatform) {
    serve(server, std::string(manifest_path),
          testkit::Reply::json(manifest(
              "0.7.2036", R"("platforms":{"darwin-x86_64":{"url":"https://127.0.0.1/u.tar.gz","signature":"c2ln"}})")));
    auto offer = updater().check();
    ASSERT_FALSE(offer);
    EXPECT_EQ(
        offer.error(),
        R"(None of the fallback platforms ["linux-x86_64-app", "linux-x86_64"] were found in the response `platforms` object)");
    EXPECT_TRUE(std::regex_search(offer.error(), page_platform_pattern));
}

TEST_F(UpdateCheck, AnOlderOrEqualManifestAnswersNullEvenWithoutAnEntryForTheBuild) {
    serve(server, std::string(manifest_path),
          testkit::Reply::json(manifest(
              "0.7.2035", R"("platforms":{"darwin-x86_64":{"url":"https://127.0.0.1/u.tar.gz","signature":"c2ln"}})")));
    auto offer = updater().check();
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_FALSE(offer->has_value());
}

TEST_F(UpdateCheck, TheAppEntryComesFirstThenTheBareTargetThenTheTopLevel) {
    auto entry = [](std::string url) { return R"({"url":")" + url + R"(","signature":"c2ln"})"; };
    struct Case {
        std::string body;
        std::string url;
    };
    // The order is "linux-x86_64-app", then "linux-x86_64", then the top-level pair. In the first
    // case the bare entry stands first in the text and still loses, so the order in the manifest
    // has no say. In the last case the bare entry wins over the top level, which is a fallback and
    // not an override.
    const Case cases[] = {
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":)" + entry("bare") + R"(,"linux-x86_64-app":)" +
             entry("app") + "}}",
         "app"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":)" + entry("bare") + R"(,"darwin-x86_64":)" + entry("mac") +
             "}}",
         "bare"},
        {R"({"version":"1.0.0","url":"top","signature":"c2ln","platforms":{"darwin-x86_64":)" + entry("mac") + "}}",
         "top"},
        {R"({"version":"1.0.0","url":"top","signature":"c2ln","platforms":{"linux-x86_64":)" + entry("bare") + "}}",
         "bare"},
    };
    for (const auto& c : cases) {
        // Parsing and choosing are called directly, without the server, because this test is about
        // which entry is picked and not about versions.
        auto parsed = parse_manifest(c.body);
        ASSERT_TRUE(parsed) << parsed.error();
        auto chosen = select_entry(*parsed, "linux-x86_64");
        ASSERT_TRUE(chosen) << c.body << ": " << chosen.error();
        EXPECT_EQ(chosen->url, c.url) << c.body;
    }
}

TEST_F(UpdateCheck, AMalformedManifestIsAClearError) {
    struct Case {
        std::string body;
        std::string names;
    };
    // Versions are read strictly: a leading "v" or a missing third number is refused instead of
    // repaired. An entry without a signature fails at the check already, before there is anything
    // to download. The last body gives `version` twice, which is refused rather than letting one
    // of the two win silently.
    const Case cases[] = {
        {"<html>not json</html>", ""},
        {"[1,2]", "not a JSON object"},
        {R"({"notes":"x","url":"u","signature":"s"})", "no `version`"},
        {R"({"version":2,"url":"u","signature":"s"})", "`version` is not a text"},
        {R"({"version":"v0.8.0","url":"u","signature":"s"})", "not a semantic version"},
        {R"({"version":"0.8","url":"u","signature":"s"})", "not a semantic version"},
        {R"({"version":"0.8.0"})", "neither `platforms` nor `url` and `signature`"},
        {R"({"version":"0.8.0","platforms":[]})", "`platforms` is not an object"},
        {R"({"version":"0.8.0","platforms":{"linux-x86_64":{"url":"u"}}})", "has no `signature`"},
        {R"({"version":"0.8.0","platforms":{"linux-x86_64":"u"}})", "is not an object"},
        {R"({"version":"0.8.0","url":"u"})", "has no `signature`"},
        {R"({"version":"0.8.0","url":"u","signature":"s","pub_date":"yesterday"})", "RFC 3339"},
        {R"({"version":"0.8.0","version":"0.9.0","url":"u","signature":"s"})", ""},
    };
    for (const auto& c : cases) {
        serve(server, std::string(manifest_path), testkit::Reply::json(c.body));
        auto offer = updater().check();
        ASSERT_FALSE(offer) << c.body;
        EXPECT_THAT(offer.error(), StartsWith("the update manifest is malformed: ")) << c.body;
        EXPECT_THAT(offer.error(), HasSubstr(c.names)) << c.body;
        // Some of these texts mention `platforms` too. If one matched the pattern, the page would
        // take a broken manifest for a release without an archive for this platform.
        EXPECT_FALSE(std::regex_search(offer.error(), page_platform_pattern)) << offer.error();
    }
}

TEST_F(UpdateCheck, TransportAndStatusFailuresNameTheManifest) {
    serve(server, std::string(manifest_path), testkit::Reply::text("gone", 404));
    auto missing = updater().check();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "cannot fetch the update manifest: the server answered HTTP 404");

    // The endpoint is plain http on a local port instead of the test server. Only the start of the
    // text is fixed, because the rest depends on how the request fails.
    auto plain =
        Updater(UpdaterSettings{.endpoint = "http://127.0.0.1:1/quarn/latest.json", .current_version = "0.7.2035"})
            .check();
    ASSERT_FALSE(plain);
    EXPECT_THAT(plain.error(), StartsWith("cannot fetch the update manifest: "));
    EXPECT_FALSE(std::regex_search(plain.error(), page_platform_pattern)) << plain.error();
}

// A server that never answers, or trickles the manifest a byte at a time, holds the check no longer
// than its limit, and the error says that this limit ran out.
TEST_F(UpdateCheck, ASilentOrTricklingServerEndsAtTheManifestLimit) {
    // Sent at 20 ms apiece, 20,000 blanks take 400 seconds. Blanks may precede a JSON value, so
    // the content gives no reason to stop early, and data keeps arriving, so a limit on silence
    // alone would not end it either. The limit has to cover the whole request.
    std::vector<std::string> trickle(20000, " ");
    const testkit::Reply replies[] = {
        {.body = manifest("9.0.0"), .delay = std::chrono::minutes(10)},
        {.body = "", .chunks = trickle, .chunk_delay = std::chrono::milliseconds(20)},
    };
    for (const auto& reply : replies) {
        serve(server, std::string(manifest_path), reply);
        // Built by hand because the fixture's helper leaves manifest_limit at its default; 300 ms
        // keeps the test short.
        Updater check(UpdaterSettings{.endpoint = server.url(std::string(manifest_path)),
                                      .public_key = "unused",
                                      .current_version = "0.7.2035",
                                      .ca_file = certs.ca_file,
                                      .manifest_limit = std::chrono::milliseconds(300)});
        auto answer = check.check();
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "cannot fetch the update manifest: its limit of 300 ms ran out");
    }
}

TEST(BuildTarget, NamesThisBuildsSystemAndProcessor) {
    // The expected name is fixed, so this holds for a build on 64-bit x86 Linux; another platform
    // needs its own value here.
    EXPECT_EQ(build_target(), "linux-x86_64");
    EXPECT_EQ(fallback_targets("darwin-x86_64"), (std::vector<std::string>{"darwin-x86_64-app", "darwin-x86_64"}));
}

TEST(DefaultSettings, TheBuildsUpdateKeyIsAReadableMinisignKey) {
    auto settings = default_updater_settings("0.7.2035");
    EXPECT_EQ(settings.public_key.size(), 152u);
    // Parsing shows that the built-in key is well formed. It does not show that the key belongs to
    // the one releases are signed with, since no signature is checked here.
    auto key = parse_public_key(settings.public_key);
    EXPECT_TRUE(key) << key.error();
}

}  // namespace
}  // namespace quarn::shell::updater
