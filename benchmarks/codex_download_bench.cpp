// The Codex archive download: 256 MiB from a loopback https fake, through the install (stream to the
// file, check length and Ed25519 signature, rename, a stand-in quarantine mark, a stand-in open that does
// nothing), beside the curl command line writing the file plus sha256sum, and curl discarding the body as
// the limit. Every variant pays the same fake server; the stand-in open unpacks nothing, so unpacking is
// not timed.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <memory>
#include <stdexcept>

#include "codex_control/codex_install.hpp"
#include "codex_control/codex_intel.hpp"
#include "platform/base/signals.hpp"
#include "platform/process.hpp"
#include "support/fake_host.hpp"
#include "support/fake_http_server.hpp"
#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace quarn;
namespace fs = std::filesystem;

constexpr std::size_t archive_bytes = 256u << 20;
constexpr const char* official_path = "/codex-app-prod/ChatGPT-darwin-x64-26.1.zip";

std::string base64(const unsigned char* bytes, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// One machine for every variant: a temp home, the admin and vendor fakes, a signed feed.
struct World {
    testkit::TempHome home;
    testkit::TempDir dir;
    testkit::TestCertificates certs = testkit::TestCertificates::create(dir.path());
    testkit::FakeAdminServer admin{certs};
    testkit::FakeHttpServer vendor{certs};
    testkit::StandIns tools;
    std::string url;

    World() {
        if (sodium_init() < 0) throw std::runtime_error("sodium_init");
        std::string archive(archive_bytes, '\0');
        randombytes_buf(archive.data(), archive.size());
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
        crypto_sign_keypair(pk, sk);
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(archive.data()), archive.size(), sk);

        for (auto name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
            home.env().unset(name);
        home.env().set("QUARN_ADMIN_URL", admin.origin());
        home.env().unset("QUARN_CODEX_ONBOARDING_ACCEPTANCE");
        tools.add("open");
        tools.add("xattr");  // the quarantine mark the install sets before opening
        codex_control::codex_intel::set_download_host(
            codex_control::codex_intel::DownloadHost{.authority = "127.0.0.1:" + std::to_string(vendor.port()),
                                                     .ca_file = certs.ca_file,
                                                     .signing_key = base64(pk, sizeof pk)});
        codex_control::codex_intel::clear_cache();
        url = vendor.url(official_path);
        admin.on("GET", "/api/v1/codex/manifest", testkit::Reply::json("{}", 404));
        vendor.on("GET", "/codex-app-prod/appcast-x64.xml",
                  testkit::Reply::text("<rss><channel><item><sparkle:version>26</sparkle:version><enclosure url=\"" +
                                       url + "\" sparkle:edSignature=\"" + base64(sig, sizeof sig) +
                                       "\"/></item></channel></rss>"));
        auto body = std::make_shared<const std::string>(std::move(archive));
        vendor.on("GET", official_path,
                  [body](const auto&) { return testkit::Reply{.body = *body, .content_type = "application/zip"}; });
    }
};

World& world() {
    static World instance;
    return instance;
}

void run_tool(const std::vector<std::string>& argv, benchmark::State& state) {
    auto done = process::run({.argv = argv, .max_output = 4096});
    if (!done || !done->success()) state.SkipWithError((argv.front() + " failed").c_str());
}

void BM_InstallDownloadAndVerify(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        auto host = std::make_shared<testkit::FakeHost>();
        if (!codex_control::run_codex_install(host)) state.SkipWithError("install refused");
        auto events = host->emitted(codex_control::install_progress_event);
        if (events.empty() || events.back().payload.find("\"complete\"") == std::string::npos)
            state.SkipWithError(("install did not complete: " + (events.empty() ? "" : events.back().payload)).c_str());
    }
    (void)w;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive_bytes));
}

void BM_CurlToFileThenSha256sum(benchmark::State& state) {
    World& w = world();
    std::string file = (w.dir.path() / "curl.zip").string();
    for (auto _ : state) {
        run_tool({"curl", "-sS", "--fail", "--cacert", w.certs.ca_file.string(), "-o", file, w.url}, state);
        run_tool({"sha256sum", file}, state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive_bytes));
}

void BM_CurlDiscardingTheBody(benchmark::State& state) {
    World& w = world();
    for (auto _ : state)
        run_tool({"curl", "-sS", "--fail", "--cacert", w.certs.ca_file.string(), "-o", "/dev/null", w.url}, state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive_bytes));
}

BENCHMARK(BM_InstallDownloadAndVerify)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlToFileThenSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlDiscardingTheBody)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Our own entry: the test kit's library carries the tests' main.
int main(int argc, char** argv) {
    quarn::ignore_sigpipe();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
