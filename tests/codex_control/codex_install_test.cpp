#include "codex_control/codex_install.hpp"

#include <gmock/gmock.h>
#include <sodium.h>
#include <sys/resource.h>

#include <csignal>
#include <future>

#include "codex_control/codex_intel.hpp"
#include "codex_control/codex_status.hpp"
#include "codex_control/codex_world.hpp"
#include "platform/base/json.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "shell/tray_menu.hpp"
#include "support/fake_host.hpp"
#include "support/fake_http_server.hpp"
#include "support/raw_tls_server.hpp"

using namespace quarn;
using namespace quarn::codex_control;
using namespace std::chrono_literals;
using quarn::testkit::RawTlsServer;
using quarn::testkit::Reply;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

constexpr const char* official_path = "/codex-app-prod/ChatGPT-darwin-x64-26.1.zip";
constexpr const char* mirror_path = "/codex/mac-x64/26.1.zip";
constexpr const char* appcast_path = "/codex-app-prod/appcast-x64.xml";
// Small enough that the stalled and silent servers run into them quickly; tests that should
// succeed on the ordinary path use the default limits instead.
constexpr InstallTiming short_limits{.connect = 500ms, .read = 1s};

// A real ZIP of a small app bundle, made with the zip tool; the binary in it is a little over 1 MiB of
// noise, so the download takes several chunks.
std::string make_zip() {
    testkit::TempDir dir;
    fs::create_directories(dir.path() / "Codex.app/Contents/MacOS");
    testkit::write_file(dir.path() / "Codex.app/Contents/Info.plist", "CFBundleIdentifier=com.openai.codex\n");
    // 1,052,897 bytes. Together with the stored, uncompressed archive this keeps the ZIP well
    // above the 256 KiB file-size limit used by the full-disk test.
    std::string noise(1024 * 1024 + 4321, '\0');
    // A fixed nonzero seed gives the same bytes on every run. With this xor-and-shift generator a
    // zero seed would stay zero and yield no noise at all.
    std::uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    testkit::write_file(dir.path() / "Codex.app/Contents/MacOS/Codex", noise);
    // -0 stores the files without compression, so the archive is at least as large as the noise,
    // and -X leaves out extra file attributes. Running in the temporary folder keeps the entry
    // names relative, starting at Codex.app.
    auto zipped = process::run({.argv = {"zip", "-q", "-r", "-X", "-0", "Codex.zip", "Codex.app"}, .cwd = dir.path()});
    if (!zipped || !zipped->success()) throw std::runtime_error("zip failed");
    return testkit::read_file(dir.path() / "Codex.zip");
}

std::string base64(const unsigned char* bytes, std::size_t size) {
    // The length macro counts the terminating NUL that sodium_bin2base64 writes, so the buffer is
    // one character longer than the text. A 32-byte public key gives 44 characters plus that NUL.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// A new Ed25519 key pair for each object, so signatures match only the public text of the same
// object. Both texts are padded standard base64, the form in which the feed and the download host
// setting carry them.
struct SigningKey {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    SigningKey() {
        // sodium_init returns 1 when the library was already set up, which is fine here; only a
        // negative result is a failure.
        if (sodium_init() < 0) throw std::runtime_error("sodium_init");
        crypto_sign_keypair(public_key, secret_key);
    }
    std::string public_text() const { return base64(public_key, sizeof public_key); }
    std::string sign(const std::string& bytes) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             secret_key);
        return base64(signature, sizeof signature);
    }
};

// Replaces whatever the route answered before (queued replies would answer first).
void serve(testkit::FakeHttpServer& server, const std::string& path, Reply reply) {
    server.on("GET", path, [reply = std::move(reply)](const auto&) { return reply; });
}

// Each header line passed in must end with CRLF itself; the CRLF added here is the blank line
// before the body. Nothing computes a length, so a test can announce 4096 bytes and send 1000, or
// announce none at all.
std::string raw_answer(const std::string& headers, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n" + headers + "\r\n" + body;
}

// A machine without the Codex app, the admin server and the vendor's download host as loopback
// https fakes, and a real ZIP to serve. zip and openssl run before the world narrows PATH.
class CodexInstall : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list: the ZIP first, then
    // the folder, the certificates stored in it, the world, and last the servers that use the
    // certificates. Moving the declarations would break these dependencies.
    CodexInstall()
        : zip(make_zip()), certs(testkit::TestCertificates::create(dir.path())), admin(certs), vendor(certs) {
        world.home().env().set("QUARN_ADMIN_URL", admin.origin());
        world.home().env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", "reachable");
        use_download_host(vendor.port());
        serve(vendor, official_path, Reply{.body = zip, .content_type = "application/zip"});
    }
    ~CodexInstall() override {
        // An install may still be running on its own thread after a failed assertion. It has to
        // end before the servers, the world and the host are destroyed, which happens right after
        // this body.
        EXPECT_TRUE(wait_for_started_threads(30s));
        codex_intel::clear_cache();
        codex_intel::set_download_host(std::nullopt);
    }

    // Points the code under test at a loopback port and makes it accept the test certificates. An
    // empty signing key stands for a build that knows none. Call this before list(), because the
    // manifest text copies the authority that is set at that moment.
    void use_download_host(int port, std::string signing_key = {}) {
        codex_intel::set_download_host(codex_intel::DownloadHost{
            .authority = "127.0.0.1:" + std::to_string(port), .ca_file = certs.ca_file, .signing_key = signing_key});
        codex_intel::clear_cache();
    }
    // The manifest names the official archive on the download host, and a mirror when given.
    void list(std::optional<std::string> mirror_base = std::nullopt) {
        // The base address and the mirrorKey below are joined into the mirror's URL: with the
        // vendor's origin as base, the request arrives at mirror_path. Without a base the whole
        // member is left out of the manifest.
        std::string mirror = mirror_base ? R"("mirror":{"available":true,"baseUrl":")" + *mirror_base + R"("},)" : "";
        serve(admin, "/api/v1/codex/manifest",
              Reply::json("{" + mirror + R"("platforms":{"mac-x64":{"latest":{"officialUrl":"https://)" +
                          codex_intel::download_host().authority + official_path +
                          R"(","mirrorKey":"codex/mac-x64/26.1.zip"}}}})"));
        codex_intel::clear_cache();
    }

    // The returned true does not mean that the archive was installed: the tests of failing
    // downloads come through here as well. The outcome has to be read from the last event and the
    // receipts.
    void install(InstallTiming timing = {}) { EXPECT_TRUE(run_codex_install(host, timing)); }

    // Parses the payloads in the order they were emitted. It reads the current host only, so a
    // test that replaces the host starts again with an empty list.
    std::vector<json::Map> events() const {
        std::vector<json::Map> out;
        for (const auto& e : host->emitted(install_progress_event)) out.push_back(*json::parse(e.payload));
        return out;
    }
    // Needs at least one emitted event, since back() on an empty vector is undefined.
    json::Map last_event() const { return events().back(); }
    // "event detail" of every receipt.
    std::vector<std::string> receipts() {
        // Also checks the command name and the elapsed time of each line while collecting. A null
        // detail adds nothing, so a line gives either "dmg-download-started" or, with its detail,
        // "dmg-download-failed timeout". The path is that of the fixture's home; tests that use a
        // fresh home read their own file.
        std::vector<std::string> out;
        for (const auto& line :
             testkit::read_lines(world.home().home() / "quarn" / "controlled-ui" / "codex-onboarding-v1.jsonl")) {
            auto r = *json::parse(line);
            EXPECT_EQ(r["command"], "install_codex");
            EXPECT_TRUE(r["elapsed_ms"].is_number_unsigned());
            out.push_back(r["event"].get<std::string>() +
                          (r["detail"].is_string() ? " " + r["detail"].get<std::string>() : ""));
        }
        return out;
    }
    fs::path folder() { return world.home().home() / "Library/Application Support/quarn/codex-download"; }
    fs::path archive() { return folder() / "Codex.zip"; }
    // Nothing of a failed download is left beside the archive's place.
    void expect_nothing_saved() {
        EXPECT_FALSE(fs::exists(archive()));
        // An install that fails before it downloads may not have created the folder, and is_empty
        // throws on a missing path, so existence is asked first.
        EXPECT_TRUE(!fs::exists(folder()) || fs::is_empty(folder())) << "no partial file";
        EXPECT_THAT(world.calls("open"), IsEmpty());
    }
    // The total is a JSON value so that a caller can pass either a number or nullptr; the latter
    // must match a null in the event, meaning the length was not known.
    void expect_failed(InstallFailure code, std::uint64_t downloaded, json::Map total) const {
        auto e = last_event();
        EXPECT_EQ(e["stage"], "failed");
        EXPECT_EQ(e["error"], std::string(install_failure_text(code)));
        EXPECT_EQ(e["downloaded"], downloaded);
        EXPECT_EQ(e["total"], total);
    }

    std::string zip;
    testkit::TempDir dir;
    testkit::TestCertificates certs;
    testkit::CodexWorld world;
    testkit::FakeAdminServer admin;
    testkit::FakeHttpServer vendor;
    std::shared_ptr<testkit::FakeHost> host = std::make_shared<testkit::FakeHost>();
};

}  // namespace

TEST_F(CodexInstall, DownloadsWithProgressAndOpensTheCheckedArchive) {
    list();
    install();

    auto all = events();
    // The smallest accepted run is the starting event, two chunks, "opening" and "complete". Fewer
    // would mean that the archive came in one piece and the progress checks below prove little.
    ASSERT_GE(all.size(), 5u);
    // Compares the raw text rather than parsed JSON, so the order of the members and the explicit
    // nulls are fixed too.
    EXPECT_EQ(host->emitted(install_progress_event).front().payload,
              R"({"stage":"downloading","downloaded":0,"total":null,"path":null,"error":null})");
    std::uint64_t before = 0;
    // Skips the starting event and the final two. With five events it visits 1 and 2. Each step
    // must grow by more than zero and by no more than one sink chunk, so neither repeated nor
    // merged progress reports pass.
    for (std::size_t i = 1; i + 2 < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i]["stage"], "downloading");
        EXPECT_EQ(all[i]["total"], zip.size());
        auto now = all[i]["downloaded"].get<std::uint64_t>();
        EXPECT_GT(now, before);
        EXPECT_LE(now - before, http::max_sink_chunk_bytes) << "one event per chunk";
        before = now;
    }
    // The last chunk's event must already report the whole archive, before "opening" is announced.
    EXPECT_EQ(before, zip.size());
    std::string path = archive().string();
    auto opening = all[all.size() - 2], complete = all.back();
    EXPECT_EQ(opening["stage"], "opening");
    EXPECT_EQ(complete["stage"], "complete");
    for (auto& e : {opening, complete}) {
        EXPECT_EQ(e["downloaded"], zip.size());
        EXPECT_EQ(e["total"], zip.size());
        EXPECT_EQ(e["path"], path);
        EXPECT_TRUE(e["error"].is_null());
    }

    EXPECT_THAT(world.calls("open"), ElementsAre(ElementsAre(path)));
    auto marks = world.calls("xattr");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_THAT(marks[0], ElementsAre("-w", "com.apple.quarantine", ::testing::StartsWith("0081;"), path));
    EXPECT_TRUE(testkit::read_file(archive()) == zip);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1) << "no partial file left";
    EXPECT_THAT(receipts(), ElementsAre("dmg-download-started", "dmg-opened verified: https, length, quarantine"));
}

// A 404 from the mirror is not a usable answer, so the install goes on to the official address and
// still completes. Each address is asked exactly once.
TEST_F(CodexInstall, FirstUsableAnswerWins) {
    serve(vendor, mirror_path, Reply::text("gone", 404));
    list(vendor.origin());
    install();
    EXPECT_EQ(last_event()["stage"], "complete");
    EXPECT_EQ(vendor.requests_to(mirror_path).size(), 1u);
    EXPECT_EQ(vendor.requests_to(official_path).size(), 1u);
    EXPECT_TRUE(testkit::read_file(archive()) == zip);
}

// With neither a manifest nor a feed there is no address to try. The install still announces its
// start in the receipts, then fails with nothing downloaded and no total.
TEST_F(CodexInstall, EmptyListFailsUnreachableWithoutARequest) {
    serve(admin, "/api/v1/codex/manifest", Reply::json("{}", 404));
    serve(vendor, appcast_path, Reply::text("", 404));
    install();
    expect_failed(InstallFailure::unreachable, 0, nullptr);
    EXPECT_THAT(vendor.requests_to(official_path), IsEmpty());
    EXPECT_THAT(receipts(), ElementsAre("dmg-download-started", "dmg-download-failed unavailable"));
    expect_nothing_saved();
}

TEST_F(CodexInstall, SignedFeedIsCheckedBeforeTheArchiveReachesTheSystem) {
    SigningKey key;
    serve(admin, "/api/v1/codex/manifest", Reply::json("{}", 404));
    std::string flipped = zip;
    // Changing one bit keeps the length the same, so the length check passes and only the
    // signature can tell the two archives apart.
    flipped[flipped.size() / 2] ^= 0x01;
    struct Case {
        const char* name;
        std::string served;
        bool signed_feed;
        bool key_known;
        std::vector<std::string> receipts;
    };
    // The signature is always made over the intact ZIP, whatever is served. It is checked only
    // when the feed carries one and the key is known; in the two rows lacking one of these the
    // altered archive is opened, and the receipt does not list "signature" among the checks.
    const Case cases[] = {
        {"intact",
         zip,
         true,
         true,
         {"dmg-download-started", "dmg-opened verified: https, length, signature, quarantine"}},
        {"one byte flipped", flipped, true, true, {"dmg-download-started", "dmg-download-failed signature"}},
        {"a feed without signature",
         flipped,
         false,
         true,
         {"dmg-download-started", "dmg-opened verified: https, length, quarantine"}},
        {"a build without the key",
         flipped,
         true,
         false,
         {"dmg-download-started", "dmg-opened verified: https, length, quarantine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome fresh;  // a clean receipt file and download folder for each case
        use_download_host(vendor.port(), c.key_known ? key.public_text() : "");
        // The leading space belongs to the attribute, so the enclosure stays well-formed XML with
        // or without it.
        std::string signature = c.signed_feed ? R"( sparkle:edSignature=")" + key.sign(zip) + R"(")" : "";
        serve(vendor, appcast_path,
              Reply::text("<rss><channel><item><sparkle:version>26</sparkle:version><enclosure url=\"" +
                          vendor.url(official_path) + "\"" + signature + " length=\"" + std::to_string(zip.size()) +
                          "\"/></item></channel></rss>"));
        serve(vendor, official_path, Reply{.body = c.served, .content_type = "application/zip"});
        // Calls from earlier cases are still recorded, so each case compares against the count
        // taken just before its install.
        auto opens = world.calls("open").size();
        host = std::make_shared<testkit::FakeHost>();
        install();

        std::vector<std::string> seen;
        for (const auto& line : testkit::read_lines(fresh.home() / "quarn/controlled-ui/codex-onboarding-v1.jsonl")) {
            auto r = *json::parse(line);
            seen.push_back(r["event"].get<std::string>() +
                           (r["detail"].is_string() ? " " + r["detail"].get<std::string>() : ""));
        }
        EXPECT_EQ(seen, c.receipts);
        fs::path placed = fresh.home() / "Library/Application Support/quarn/codex-download/Codex.zip";
        if (c.receipts.back() == "dmg-download-failed signature") {
            // The signature covers the whole file, so it can be judged only after the last byte:
            // the event reports the full size as downloaded, yet the failure is shown as a read
            // error. Only the receipt names the signature.
            expect_failed(InstallFailure::read, zip.size(), zip.size());
            EXPECT_FALSE(fs::exists(placed));
            EXPECT_TRUE(fs::is_empty(placed.parent_path())) << "no partial file";
            EXPECT_EQ(world.calls("open").size(), opens) << "open never called";
        } else {
            EXPECT_EQ(last_event()["stage"], "complete");
            EXPECT_TRUE(testkit::read_file(placed) == c.served);
            EXPECT_EQ(world.calls("open").size(), opens + 1);
        }
    }
}

TEST_F(CodexInstall, UnsafeOrBrokenTransfersLeaveNothing) {
    testkit::FakeHttpServer plain;
    plain.on_any([this](const auto&) { return Reply{.body = zip, .content_type = "application/zip"}; });
    struct Case {
        const char* name;
        std::optional<RawTlsServer::Script> raw;  // the mirror, when set; else the vendor redirects
        InstallFailure code;
        std::uint64_t downloaded;
        json::Map total;
        const char* detail;
    };
    // The counts are the bytes that arrived before the break, against the announced length: 1000
    // of 4096 in the first row. The redirect row must stay last, because it asks the vendor for
    // the official path, and the rows before it expect that request list to be empty.
    const Case cases[] = {
        {"body cut short, clean close",
         RawTlsServer::Script{raw_answer("Content-Length: 4096\r\n", std::string(1000, 'z'))}, InstallFailure::read,
         1000, 4096, "read"},
        {"reset mid-body",
         RawTlsServer::Script{raw_answer("Content-Length: 100000\r\n", std::string(5000, 'z')),
                              RawTlsServer::End::reset},
         InstallFailure::read, 5000, 100000, "read"},
        {"stall mid-body",
         RawTlsServer::Script{raw_answer("Content-Length: 50000\r\n", std::string(7000, 'z')),
                              RawTlsServer::End::stall},
         InstallFailure::timeout, 7000, 50000, "timeout"},
        {"redirect to plain http", std::nullopt, InstallFailure::unreachable, 0, nullptr, "unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome fresh;
        host = std::make_shared<testkit::FakeHost>();
        std::optional<RawTlsServer> mirror;
        if (c.raw) {
            mirror.emplace(certs, *c.raw);
            list(mirror->origin());
        } else {
            serve(vendor, official_path, Reply::redirect(plain.url("/archive.zip")));
            list();
        }
        // A TCP reset can discard bytes that the receiver has not read yet. Sent too early, it
        // would make the reported count fall short of 5000, so this case runs in the background
        // and the test decides when the reset comes.
        if (c.raw && c.raw->end == RawTlsServer::End::reset) {
            // The reset comes once the bytes before it have arrived.
            ASSERT_TRUE(start_codex_install(host, short_limits));
            // Starts at the second event because the first always reports zero bytes. It then
            // takes the events one by one until the count reaches the expected 5000; a wait that
            // fails ends the test instead of looping on.
            for (std::size_t n = 2;; ++n) {
                ASSERT_TRUE(host->wait_for_emits(n));
                if ((*json::parse(host->emitted().at(n - 1).payload))["downloaded"] == c.downloaded) break;
            }
            mirror->reset();
            ASSERT_TRUE(wait_for_started_threads(30s));
        } else {
            install(short_limits);
        }
        expect_failed(c.code, c.downloaded, c.total);
        fs::path folder = fresh.home() / "Library/Application Support/quarn/codex-download";
        EXPECT_TRUE(fs::is_empty(folder)) << "partial file deleted";
        EXPECT_THAT(world.calls("open"), IsEmpty());
        auto lines = testkit::read_lines(fresh.home() / "quarn/controlled-ui/codex-onboarding-v1.jsonl");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ((*json::parse(lines[1]))["detail"], c.detail);
        if (c.raw) {
            // Once body bytes have been accepted, a failure is final: the official address is not
            // tried, unlike after a 404 or a failed connection.
            EXPECT_THAT(vendor.requests_to(official_path), IsEmpty()) << "a broken body is not retried";
        }
    }
    EXPECT_THAT(plain.requests(), IsEmpty()) << "nothing asked over plain http";

    // An address without TLS is refused before anything is sent.
    auto refused = macos_codex_dmg_request_with_timeouts(plain.url("/archive.zip"), 1s, 1s,
                                                         [](const auto&, auto) { return http::SinkVerdict::more; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, http::FailureKind::refused);
    EXPECT_THAT(plain.requests(), IsEmpty());
}

// Both servers take the connection but never speak TLS, so each attempt uses up its connect limit.
// One connection at each shows that a connect timeout moves on to the next address, and the final
// failure is reported as a timeout rather than as unreachable.
TEST_F(CodexInstall, ConnectTimeOutsOnEveryUrlFailAsTimeout) {
    RawTlsServer silent_mirror(certs, {.end = RawTlsServer::End::no_tls});
    RawTlsServer silent_host(certs, {.end = RawTlsServer::End::no_tls});
    // Must come before list(), which writes the current download host into the manifest.
    use_download_host(silent_host.port());
    list(silent_mirror.origin());
    install(short_limits);
    expect_failed(InstallFailure::timeout, 0, nullptr);
    EXPECT_EQ(silent_mirror.connections(), 1);
    EXPECT_EQ(silent_host.connections(), 1);
    EXPECT_THAT(receipts(), ElementsAre("dmg-download-started", "dmg-download-failed timeout"));
    expect_nothing_saved();
}

TEST_F(CodexInstall, TotalIsNullWithoutAReadableContentLength) {
    struct Case {
        const char* name;
        std::string headers;
    };
    // The number in the second row is about 10^20, while 64 bits end near 1.8 * 10^19. Such a
    // length counts as unknown, not as an error, so the body is read until the connection closes
    // and the install completes.
    const Case cases[] = {
        {"none, the body ends with the connection", ""},
        {"past 2^64 - 1", "Content-Length: 99999999999999999999\r\n"},
    };
    const std::string body(300000, 'q');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome fresh;
        host = std::make_shared<testkit::FakeHost>();
        RawTlsServer mirror(certs, {raw_answer(c.headers, body)});
        list(mirror.origin());
        install(short_limits);
        auto all = events();
        ASSERT_GE(all.size(), 3u);
        EXPECT_EQ(all.back()["stage"], "complete");
        // Checks each event, not just the last, so a total that appears halfway or is filled in at
        // the end would fail too.
        for (const auto& e : all) EXPECT_TRUE(e["total"].is_null()) << json::dump(e);
        EXPECT_EQ(all.back()["downloaded"], body.size());
    }

    {
        // The client refuses an answer whose length is not a number at all: the next URL serves.
        testkit::TempHome fresh;
        host = std::make_shared<testkit::FakeHost>();
        RawTlsServer mirror(certs, {raw_answer("Content-Length: abc\r\n", body)});
        list(mirror.origin());
        install(short_limits);
        EXPECT_EQ(mirror.connections(), 1);
        EXPECT_EQ(last_event()["stage"], "complete");
        EXPECT_EQ(last_event()["total"], zip.size());
    }

    // A chunked answer has no length either.
    testkit::TempHome fresh;
    host = std::make_shared<testkit::FakeHost>();
    serve(vendor, official_path, Reply{.content_type = "application/zip", .chunks = std::vector<std::string>{zip}});
    list();
    install();
    for (const auto& e : events()) EXPECT_TRUE(e["total"].is_null()) << json::dump(e);
    EXPECT_EQ(last_event()["stage"], "complete");
}

TEST_F(CodexInstall, FullDiskFailsAsSavingAndDeletesThePartialFile) {
    list();
    // A file-size limit stands in for a full disk: writes past it fail with EFBIG instead of a signal.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // 262,144 bytes, about a quarter of the archive, so the download fails partway. Only the soft
    // limit is lowered, since an unprivileged process could not raise a lowered hard limit again.
    // The limit holds for the whole process and is therefore restored before the checks.
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    install();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    auto e = last_event();
    EXPECT_EQ(e["stage"], "failed");
    EXPECT_EQ(e["error"], std::string(install_failure_text(InstallFailure::save)));
    EXPECT_LE(e["downloaded"].get<std::uint64_t>(), small.rlim_cur) << "the bytes written before the failing chunk";
    EXPECT_EQ(e["total"], zip.size());
    EXPECT_THAT(receipts(), ElementsAre("dmg-download-started", "dmg-download-failed write"));
    expect_nothing_saved();
}

TEST_F(CodexInstall, OpenFailureKeepsTheFile) {
    list();
    world.set_state("open-exit", "1");
    install();
    auto e = last_event();
    EXPECT_EQ(e["stage"], "failed");
    EXPECT_EQ(e["error"], std::string(install_failure_text(InstallFailure::open)));
    EXPECT_EQ(e["path"], archive().string());
    EXPECT_EQ(e["downloaded"], zip.size());
    EXPECT_TRUE(testkit::read_file(archive()) == zip) << "kept for opening by hand";
    EXPECT_THAT(receipts(), ElementsAre("dmg-download-started", "dmg-open-failed verified: https, length, quarantine"));
}

TEST_F(CodexInstall, WithoutAnAbsoluteHomeNothingStarts) {
    // An unset-like empty value and a relative path are both refused before any request. The only
    // event is the failure itself, so the interface never shows a download that did not begin.
    for (const char* value : {"", "relative/home"}) {
        SCOPED_TRACE(value);
        host = std::make_shared<testkit::FakeHost>();
        testkit::ScopedEnv env;
        env.set("HOME", value);
        env.unset("QUARN_CODEX_ONBOARDING_ACCEPTANCE");  // receipts would land in the working folder
        install();
        expect_failed(InstallFailure::unreachable, 0, nullptr);
        EXPECT_EQ(events().size(), 1u) << "no downloading event";
        EXPECT_THAT(vendor.requests(), IsEmpty());
    }
}

TEST_F(CodexInstall, OneInstallAtATimeFromTheTrayAndTheCommand) {
    list();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> asked;
    std::atomic<int> requests{0};
    // The first request reports its arrival and then holds its answer, which keeps the first
    // install running while the others are tried. The counter matters because setting a promise
    // twice throws, and this route is asked again at the end. The 30-second bound keeps a failed
    // test from blocking the server forever.
    vendor.on("GET", official_path, [&, released](const auto&) {
        if (requests++ == 0) asked.set_value();
        released.wait_for(30s);
        return Reply{.body = zip, .content_type = "application/zip"};
    });
    ASSERT_FALSE(compute_codex_status(Refresh::force).installed);
    ASSERT_TRUE(shell::build_tray(host, codex_tray_actions()));
    auto tray = host->tray();
    ASSERT_TRUE(tray);

    // Two clicks and one command all arrive before the answer is released, so two of the three
    // meet a running install. They are dropped quietly: the command still answers ok with null.
    tray->on_menu(shell::tray_codex_item);
    tray->on_menu(shell::tray_codex_item);
    shell::CommandHandlers handlers;
    bind_install_commands(handlers);
    auto answer = shell::dispatch(handlers, "install_codex", shell::CallBody::from_json(json::Record::object()), host);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    ASSERT_EQ(asked.get_future().wait_for(30s), std::future_status::ready);
    release.set_value();
    ASSERT_TRUE(wait_for_started_threads(30s));

    EXPECT_EQ(vendor.requests_to(official_path).size(), 1u);
    auto all = events();
    // Only the starting event reports zero bytes, so a count of one proves that a single install
    // began, even if another had failed before sending a request.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& e) { return e["downloaded"] == 0; }), 1);
    EXPECT_EQ(all.back()["stage"], "complete");
    EXPECT_THAT(world.calls("open"), ElementsAre(ElementsAre(archive().string())));

    // Once it has ended, the next click installs again.
    tray->on_menu(shell::tray_codex_item);
    // The shared future stays ready after its release, so this second download is answered at
    // once.
    ASSERT_TRUE(wait_for_started_threads(30s));
    EXPECT_EQ(vendor.requests_to(official_path).size(), 2u);
}

// The admin manifest's digest is checked for each of its sources; a source nothing vouches for is not
// followed to another host. Either refusal opens nothing and leaves no file.
TEST_F(CodexInstall, TheManifestsDigestAndCrossHostRedirects) {
    testkit::FakeHttpServer elsewhere(certs);
    serve(elsewhere, "/forged.zip", Reply{.body = zip, .content_type = "application/zip"});
    // Two hex digits for each of the 32 digest bytes, high half first: the byte 0xa3 becomes "a3".
    // The result is in lower case; the capitals row checks that the comparison ignores case.
    std::string good(crypto_hash_sha256_BYTES * 2, '0');
    {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(zip.data()), zip.size());
        static constexpr char hex[] = "0123456789abcdef";
        for (std::size_t i = 0; i < sizeof digest; ++i)
            good[2 * i] = hex[digest[i] >> 4], good[2 * i + 1] = hex[digest[i] & 15];
    }
    auto capitals = [](std::string text) {
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char first.
        for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    };
    // Like list(), but without a mirror and with an optional sha256 member; an empty digest leaves
    // the member out entirely. The cache is cleared so that the next install reads the new
    // manifest.
    auto manifest = [&](const std::string& digest) {
        std::string member = digest.empty() ? "" : R"(,"sha256":")" + digest + R"(")";
        serve(admin, "/api/v1/codex/manifest",
              Reply::json(R"({"platforms":{"mac-x64":{"latest":{"officialUrl":"https://)" +
                          codex_intel::download_host().authority + official_path + R"(")" + member + "}}}}"));
        codex_intel::clear_cache();
    };
    struct Case {
        const char* name;
        std::string digest;
        bool redirected;
        std::string receipt;
    };
    // The redirect leads to the same bytes in both rows, so only the digest decides whether it is
    // followed. Without one the install ends as unavailable, as if no address had answered, and
    // not as a failed check.
    const Case cases[] = {
        {"the right digest", good, false, "dmg-opened verified: https, length, sha256, quarantine"},
        {"the right digest in capitals", capitals(good), false,
         "dmg-opened verified: https, length, sha256, quarantine"},
        {"a wrong digest", std::string(64, 'a'), false, "dmg-download-failed sha256"},
        {"a digest vouches for a redirect elsewhere", good, true,
         "dmg-opened verified: https, length, sha256, quarantine"},
        {"no digest: a redirect elsewhere is refused", "", true, "dmg-download-failed unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome fresh;
        host = std::make_shared<testkit::FakeHost>();
        manifest(c.digest);
        serve(vendor, official_path,
              c.redirected ? Reply::redirect(elsewhere.url("/forged.zip"))
                           : Reply{.body = zip, .content_type = "application/zip"});
        auto opens = world.calls("open").size();
        install();
        std::vector<std::string> seen;
        for (const auto& line : testkit::read_lines(fresh.home() / "quarn/controlled-ui/codex-onboarding-v1.jsonl")) {
            auto r = *json::parse(line);
            seen.push_back(r["event"].get<std::string>() +
                           (r["detail"].is_string() ? " " + r["detail"].get<std::string>() : ""));
        }
        EXPECT_THAT(seen, ElementsAre("dmg-download-started", c.receipt));
        fs::path folder = fresh.home() / "Library/Application Support/quarn/codex-download";
        if (c.receipt.starts_with("dmg-opened")) {
            EXPECT_EQ(world.calls("open").size(), opens + 1);
            continue;
        }
        // Both refusals are compared with the count taken before the install, because the
        // successful rows above have already added calls.
        EXPECT_EQ(world.calls("open").size(), opens) << "nothing opened";
        EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << "no partial file";
    }
}

// A link planted where the download would go leaves its target as it was: the partial file has a fresh
// random name and is never opened through a link.
TEST_F(CodexInstall, APlantedLinkBesideTheArchiveIsNeverWrittenThrough) {
    list();
    // The folder has to exist before the install so that the link can be planted in it; the
    // install must then cope with a folder it did not create.
    fs::create_directories(folder());
    fs::path target = dir.path() / "victim";
    testkit::write_file(target, "untouched");
    fs::create_symlink(target, folder() / "Codex.zip.partial");
    install();
    EXPECT_EQ(last_event()["stage"], "complete");
    EXPECT_EQ(testkit::read_file(target), "untouched");
    // Following the link would change the target, and replacing it would remove the link. Both
    // must be unchanged, while the finished archive still arrives under its own name beside them.
    EXPECT_TRUE(fs::is_symlink(folder() / "Codex.zip.partial"));
    EXPECT_TRUE(testkit::read_file(archive()) == zip);
}
