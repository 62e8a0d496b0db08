/*
 * Checks how the list of download URLs is built from two sources, an admin server's manifest and
 * the vendor's appcast feed. A usable manifest settles the list, with the mirror ahead of the
 * official archive; otherwise the newest qualifying feed item supplies a single URL. The fixture
 * points the code under test at loopback servers through process-wide settings, so its constructor
 * installs them and its destructor takes them back. Results are cached, which is why the tests
 * that loop over cases clear the cache and serve fresh replies before each question.
 */
#include "codex_control/codex_intel.hpp"

#include <gmock/gmock.h>

#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::codex_control;
using quarn::testkit::Reply;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// An admin server and the vendor's download host, both loopback HTTPS fakes trusted by one test CA;
// the cache's clock is moved by hand.
class CodexIntel : public ::testing::Test {
protected:
    CodexIntel() : certs(testkit::TestCertificates::create(home.root())), admin(certs), vendor(certs) {
        // The two extra slashes check that trailing ones are dropped: requests are still expected
        // at /api/v1/codex/manifest.
        home.env().set("QUARN_ADMIN_URL", admin.origin() + "//");
        codex_intel::set_download_host(codex_intel::DownloadHost{
            .authority = "127.0.0.1:" + std::to_string(vendor.port()), .ca_file = certs.ca_file});
        codex_intel::set_cache_clock([this] { return clock; });
        codex_intel::clear_cache();
    }
    // The cache clock captures this fixture, so it has to be taken back before the object is gone;
    // a later cache lookup would otherwise read a destroyed member.
    ~CodexIntel() override {
        codex_intel::clear_cache();
        codex_intel::set_cache_clock(nullptr);
        codex_intel::set_download_host(std::nullopt);
    }

    // The name completes the file name: "26.1.zip" gives
    // /codex-app-prod/ChatGPT-darwin-x64-26.1.zip, while "1.dmg" gives a path that fails the
    // archive rule on its ending alone.
    std::string archive(const std::string& name) const {
        return vendor.url("/codex-app-prod/ChatGPT-darwin-x64-" + name);
    }
    // Each call replaces what the route answered before.
    void serve_manifest(Reply reply) {
        admin.on("GET", "/api/v1/codex/manifest", [reply](const auto&) { return reply; });
    }
    void serve_appcast(const std::string& feed) {
        vendor.on("GET", "/codex-app-prod/appcast-x64.xml", [feed](const auto&) { return Reply::text(feed); });
    }
    // The mirror is pasted in as raw JSON, so callers pass an object or the word null. The other
    // two land between quotes without escaping and must hold no quote or backslash.
    std::string manifest(const std::string& mirror, const std::string& official, const std::string& key) const {
        return R"({"mirror":)" + mirror + R"(,"platforms":{"mac-x64":{"latest":{"version":"26.1","officialUrl":")" +
               official + R"(","mirrorKey":")" + key + R"("}}}})";
    }

    // Declaration order matters: members are built from the top down, the certificates need the
    // home's directory, and both servers need the certificates.
    testkit::TempHome home;
    testkit::TestCertificates certs;
    testkit::FakeAdminServer admin;
    testkit::FakeHttpServer vendor;
    std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
};

// The build text is inserted as given, which lets tests pass "+101", "1.2" or nothing at all.
std::string item(const std::string& build, const std::string& body) {
    return "<item><title>x</title><sparkle:version>" + build + "</sparkle:version>" + body + "</item>";
}
std::string enclosure(const std::string& url) {
    return R"(<enclosure length="1" url=")" + url + R"(" type="application/octet-stream"/>)";
}

}  // namespace

TEST_F(CodexIntel, OfficialArchiveRule) {
    const std::string host = "127.0.0.1:" + std::to_string(vendor.port());
    // A URL passes with https, the exact host and port, a path that begins with the x64 archive
    // prefix, and a path that ends in .zip. The query is not part of the path, so "?x=1" does not
    // spoil the ending. Localhost may reach the same machine but is another name, and a missing
    // port means the https default, so both are refused.
    const std::pair<std::string, bool> cases[] = {
        {"https://" + host + "/codex-app-prod/ChatGPT-darwin-x64-26.1.zip", true},
        {"http://" + host + "/codex-app-prod/ChatGPT-darwin-x64-26.1.zip", false},
        {"https://localhost:" + std::to_string(vendor.port()) + "/codex-app-prod/ChatGPT-darwin-x64-26.1.zip", false},
        {"https://127.0.0.1/codex-app-prod/ChatGPT-darwin-x64-26.1.zip", false},
        {"https://" + host + ".evil.example/codex-app-prod/ChatGPT-darwin-x64-26.1.zip", false},
        {"https://" + host + "/codex-app-prod/ChatGPT-darwin-arm64-26.1.zip", false},
        {"https://" + host + "/x/codex-app-prod/ChatGPT-darwin-x64-26.1.zip", false},
        {"https://" + host + "/codex-app-prod/ChatGPT-darwin-x64-26.1.dmg", false},
        {"https://" + host + "/codex-app-prod/ChatGPT-darwin-x64-26.1.zip?x=1", true},
        {"not a url", false},
        {"", false},
    };
    for (const auto& [url, official] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(codex_intel::official_x64_zip(url), official);
    }
}

TEST_F(CodexIntel, DownloadListFromTheManifest) {
    const std::string official = archive("26.1.zip");
    const std::string mirror_base = vendor.origin("localhost");
    struct Case {
        const char* name;
        std::string manifest;
        std::vector<std::string> urls;
    };
    // The mirror is listed when "available" is the boolean true, its base is https and the key
    // lies under codex/mac-x64/; failing any of these leaves the official URL on its own. In the
    // last case the base ends in "ChatGPT-darwin-x64-a", and joining it with
    // "/codex/mac-x64/b.zip" yields exactly the official URL, which must then appear once, not
    // twice.
    const Case cases[] = {
        {"usable mirror",
         manifest(R"({"available":true,"baseUrl":")" + mirror_base + R"(//"})", official, "codex/mac-x64/26.1.zip"),
         {mirror_base + "/codex/mac-x64/26.1.zip", official}},
        {"plain http mirror",
         manifest(R"({"available":true,"baseUrl":"http://mirror.example"})", official, "codex/mac-x64/26.1.zip"),
         {official}},
        {"wrong key prefix",
         manifest(R"({"available":true,"baseUrl":")" + mirror_base + R"("})", official, "codex/mac-arm64/26.1.zip"),
         {official}},
        {"mirror not available",
         manifest(R"({"available":false,"baseUrl":")" + mirror_base + R"("})", official, "codex/mac-x64/26.1.zip"),
         {official}},
        {"available as text",
         manifest(R"({"available":"true","baseUrl":")" + mirror_base + R"("})", official, "codex/mac-x64/26.1.zip"),
         {official}},
        {"mirror equal to the official URL",
         manifest(R"({"available":true,"baseUrl":")" + archive("a") + R"("})", archive("a/codex/mac-x64/b.zip"),
                  "codex/mac-x64/b.zip"),
         {archive("a/codex/mac-x64/b.zip")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        codex_intel::clear_cache();
        serve_manifest(Reply::json(c.manifest));
        // Build 999 is on offer throughout, so a wrong turn to the feed would show both in the
        // list and in the vendor's request log.
        serve_appcast(item("999", enclosure(archive("999.zip"))));
        EXPECT_EQ(codex_intel::download_urls(), c.urls);
    }
    auto asked = admin.requests_to("/api/v1/codex/manifest");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().query, "platform=mac-x64&channel=latest");
    EXPECT_EQ(asked.front().header("user-agent"), "quarn codex-installer");
    EXPECT_THAT(vendor.requests_to("/codex-app-prod/appcast-x64.xml"), IsEmpty());
}

TEST_F(CodexIntel, TheAppcastDecidesWithoutAUsableManifest) {
    const std::string feed_url = archive("100.zip");
    const std::string newest = item("100", enclosure(feed_url));
    struct Case {
        const char* name;
        Reply manifest;
        std::string feed;
        std::vector<std::string> urls;
    };
    // The highest build wins among items that are closed, carry a whole-number build and have
    // their own official .zip outside any deltas block. Build 101 with just a delta therefore
    // loses to 100, but "+101" reads as 101 and wins. With two items of build 7, the second
    // replaces the first. An enclosure outside an item counts for nothing, so the last case ends
    // with an empty list.
    const Case cases[] = {
        {"official URL on another host",
         Reply::json(manifest("null", "https://elsewhere.example/codex-app-prod/ChatGPT-darwin-x64-1.zip", "k")),
         newest,
         {feed_url}},
        {"official URL is a disk image", Reply::json(manifest("null", archive("1.dmg"), "k")), newest, {feed_url}},
        {"manifest missing", Reply::json("{}", 404), newest, {feed_url}},
        {"manifest not JSON", Reply::text("<html>"), newest, {feed_url}},
        {"delta-only newest item",
         Reply::json("{}", 404),
         newest + item("101", "<sparkle:deltas>" + enclosure(archive("101-delta.zip")) + "</sparkle:deltas>"),
         {feed_url}},
        {"newest item with a delta and its own archive",
         Reply::json("{}", 404),
         newest + item("101", "<sparkle:deltas>" + enclosure(archive("d.zip")) + "</sparkle:deltas>" +
                                  enclosure(archive("101.zip"))),
         {archive("101.zip")}},
        {"tie: the later item wins",
         Reply::json("{}", 404),
         item("7", enclosure(archive("first.zip"))) + item("7", enclosure(archive("second.zip"))) +
             item("6", enclosure(archive("6.zip"))),
         {archive("second.zip")}},
        {"unclosed delta",
         Reply::json("{}", 404),
         newest + item("101", "<sparkle:deltas>" + enclosure(archive("101.zip"))),
         {feed_url}},
        {"missing end of item",
         Reply::json("{}", 404),
         newest + "<item><sparkle:version>102</sparkle:version>" + enclosure(archive("102.zip")),
         {feed_url}},
        {"plus build",
         Reply::json("{}", 404),
         newest + item("+101", enclosure(archive("101.zip"))),
         {archive("101.zip")}},
        {"other builds do not qualify",
         Reply::json("{}", 404),
         newest + item("-101", enclosure(archive("a.zip"))) + item("1.2", enclosure(archive("b.zip"))) +
             item("", enclosure(archive("c.zip"))) + item("103", enclosure(archive("103.dmg"))),
         {feed_url}},
        {"no item qualifies", Reply::json("{}", 404), "<rss>" + enclosure(feed_url) + "</rss>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        codex_intel::clear_cache();
        serve_manifest(c.manifest);
        serve_appcast("<rss><channel>" + c.feed + "</channel></rss>");
        EXPECT_EQ(codex_intel::download_urls(), c.urls);
    }
}

TEST_F(CodexIntel, AnEmptyAdminUrlIsUsedAsItIs) {
    home.env().set("QUARN_ADMIN_URL", "");
    serve_appcast(item("5", enclosure(archive("5.zip"))));
    EXPECT_THAT(codex_intel::download_urls(), ElementsAre(archive("5.zip")));
    // The fake admin server sees no request, so the list came from the feed alone.
    EXPECT_THAT(admin.requests(), IsEmpty());
}

TEST_F(CodexIntel, CacheLifetime) {
    // No appcast is served in this test, so a failing manifest leaves nothing to fall back on.
    serve_manifest(Reply::json("{}", 503));
    EXPECT_THAT(codex_intel::download_urls(), IsEmpty());
    EXPECT_THAT(codex_intel::download_urls(), IsEmpty());
    EXPECT_EQ(admin.requests().size(), 2u);  // nothing found is not remembered

    serve_manifest(Reply::json(manifest("null", archive("1.zip"), "k")));
    EXPECT_THAT(codex_intel::download_urls(), ElementsAre(archive("1.zip")));
    serve_manifest(Reply::json(manifest("null", archive("2.zip"), "k")));
    // An entry lives for less than 300,000 ms: at 299,999 the old answer is still given although
    // the server already offers 2.zip, and one more millisecond makes it stale.
    clock += std::chrono::milliseconds(299'999);
    EXPECT_THAT(codex_intel::download_urls(), ElementsAre(archive("1.zip")));
    clock += std::chrono::milliseconds(1);
    EXPECT_THAT(codex_intel::download_urls(), ElementsAre(archive("2.zip")));
    // Two requests found nothing, one filled the cache and one renewed it; the lookup at 299,999
    // ms added none.
    EXPECT_EQ(admin.requests().size(), 4u);
}
