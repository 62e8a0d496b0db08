// The update archive's minisign check over 256 MiB on disk: our verifier (prehashed, the signing tool's
// default, and legacy) beside `minisign -Vm` of the same file and signature. Keys and signatures come
// from the signing tool itself; the file is random, so nothing is cheaper than it would be for a real one.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <stdexcept>

#include "platform/base/signals.hpp"
#include "platform/process.hpp"
#include "shell/updater/minisign.hpp"
#include "support/release_kit.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace quarn;
namespace fs = std::filesystem;

constexpr std::size_t archive_bytes = 256u << 20;

struct World {
    testkit::TempDir dir;
    testkit::ReleaseKit kit{dir.path() / "keys"};
    fs::path archive = dir.path() / "quarn.app.tar.gz";
    std::string prehashed, legacy;

    World() {
        if (sodium_init() < 0) throw std::runtime_error("sodium_init");
        std::string bytes(archive_bytes, '\0');
        randombytes_buf(bytes.data(), bytes.size());
        testkit::write_file(archive, bytes);
        prehashed = kit.sign(archive);
        testkit::write_file(dir.path() / "prehashed.minisig", testkit::unbase64(prehashed));
        legacy = kit.sign(archive, true);
        testkit::write_file(dir.path() / "legacy.minisig", testkit::unbase64(legacy));
    }
};

World& world() {
    static World instance;
    return instance;
}

void verify(benchmark::State& state, bool legacy) {
    World& w = world();
    for (auto _ : state) {
        auto done = shell::updater::verify_file(w.archive, w.kit.public_key(), legacy ? w.legacy : w.prehashed);
        if (!done) state.SkipWithError(done.error().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive_bytes));
}

void minisign_vm(benchmark::State& state, const char* sig) {
    World& w = world();
    for (auto _ : state) {
        auto done = process::run({.argv = {"minisign", "-V", "-q", "-p", (w.kit.dir() / "key.pub").string(), "-x",
                                           (w.dir.path() / sig).string(), "-m", w.archive.string()},
                                  .max_output = 4096});
        if (!done || !done->success()) state.SkipWithError("minisign -Vm failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive_bytes));
}

void BM_VerifyPrehashed(benchmark::State& state) {
    verify(state, false);
}
void BM_VerifyLegacy(benchmark::State& state) {
    verify(state, true);
}
void BM_MinisignVmPrehashed(benchmark::State& state) {
    minisign_vm(state, "prehashed.minisig");
}
void BM_MinisignVmLegacy(benchmark::State& state) {
    minisign_vm(state, "legacy.minisig");
}

BENCHMARK(BM_VerifyPrehashed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinisignVmPrehashed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifyLegacy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinisignVmLegacy)->Unit(benchmark::kMillisecond)->UseRealTime();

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
