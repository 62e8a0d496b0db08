// One whole local configuration apply for a 50-model gateway (catalog, config.toml rendered from the
// old file, auth.json stub, each replaced through a sibling and a rename), beside its floor: writing and
// renaming the same three files' bytes with nothing rendered; and the config.toml render alone beside the same
// for its bytes. Runs in a temporary HOME and CODEX_HOME.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "account/me_config.hpp"
#include "account/policy.hpp"
#include "codex_config/model_catalog.hpp"
#include "codex_config/reasoning_levels.hpp"
#include "codex_config/render/auth_stub.hpp"
#include "codex_config/render/config_write.hpp"

namespace {

namespace fs = std::filesystem;
namespace cc = quarn::codex_config;

class TempCodexHome {
public:
    TempCodexHome() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarn-apply-bench-XXXXXX";
        m_root = ::mkdtemp(pattern.data());
        fs::create_directories(codex());
        ::setenv("HOME", m_root.c_str(), 1);
        ::setenv("CODEX_HOME", codex().c_str(), 1);
        std::ofstream(codex() / "config.toml") << "model = \"o3\"\napproval_policy = \"never\"\n\n"
                                                  "[mcp_servers.docs]\ncommand = \"npx\"\nargs = [\"-y\", \"docs\"]\n";
    }
    ~TempCodexHome() { fs::remove_all(m_root); }
    fs::path codex() const { return m_root / ".codex"; }

private:
    fs::path m_root;
};

quarn::account::MeConfig gateway_config() {
    quarn::account::MeConfig config{.token = "gw-bench-token", .base_url = "https://gateway.example/v1"};
    for (int i = 0; i < 50; ++i) {
        std::string model = "gpt-5-model-" + std::to_string(i);
        config.models.push_back(model);
        config.supported_reasoning_levels[model] = {"low", "medium", "high"};
    }
    return config;
}

bool apply_once(const quarn::account::MeConfig& config) {
    auto catalog = cc::write_catalog(config.models, config.supported_reasoning_levels);
    if (!catalog) return false;
    auto model = cc::select_default_model(catalog->models);
    if (!model) return false;
    auto written = cc::write_codex_config(config, *model, catalog->path, std::nullopt, {}, std::nullopt);
    return written && cc::write_auth_stub();
}

void BM_LocalApply50Models(benchmark::State& state) {
    TempCodexHome home;
    auto config = gateway_config();
    for (auto _ : state)
        if (!apply_once(config)) state.SkipWithError("apply failed");
}
BENCHMARK(BM_LocalApply50Models)->Unit(benchmark::kMicrosecond);

// The render alone: config.toml read, rendered from the old file, checked and replaced.
void BM_WriteCodexConfig50Models(benchmark::State& state) {
    TempCodexHome home;
    auto config = gateway_config();
    if (!apply_once(config)) state.SkipWithError("apply failed");
    auto catalog = home.codex() / cc::catalog_file_name;
    auto model = cc::select_default_model(config.models);
    for (auto _ : state)
        if (!model || !cc::write_codex_config(config, *model, catalog, std::nullopt, {}, std::nullopt))
            state.SkipWithError("write failed");
}
BENCHMARK(BM_WriteCodexConfig50Models)->Unit(benchmark::kMicrosecond);

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

using FileBytes = std::vector<std::pair<fs::path, std::string>>;

// All three applied files, or config.toml alone when `only_config` (the render's own floor).
FileBytes applied_files(const TempCodexHome& home, benchmark::State& state, bool only_config = false) {
    if (!apply_once(gateway_config())) state.SkipWithError("apply failed");
    FileBytes files;
    for (const char* name : {"quarn-model-catalog.json", "config.toml", "auth.json"})
        if (!only_config || std::string_view(name) == "config.toml")
            files.emplace_back(home.codex() / name, read_all(home.codex() / name));
    return files;
}

void BM_WriteAndRenameSameBytes(benchmark::State& state) {
    TempCodexHome home;
    auto files = applied_files(home, state);
    for (auto _ : state) {
        for (const auto& [path, bytes] : files) {
            fs::path sibling = path;
            sibling += ".bench-tmp";
            std::ofstream(sibling, std::ios::binary | std::ios::trunc) << bytes;
            fs::rename(sibling, path);
        }
    }
}
BENCHMARK(BM_WriteAndRenameSameBytes)->Unit(benchmark::kMicrosecond);

// One file's bytes written to a sibling, synced, renamed over it, and its folder synced when asked.
bool write_sync_and_rename(const fs::path& path, const std::string& bytes, bool sync_folder) {
    fs::path sibling = path;
    sibling += ".bench-tmp";
    int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                   ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!written) return false;
    fs::rename(sibling, path);
    if (!sync_folder) return true;
    int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0) ::close(folder);
    return synced;
}

// The same with each temporary file synced before its rename, as the app's replacements do. Arguments:
// config.toml alone (1) or all three files (0); the folder synced after each rename (1) or not (0).
void BM_WriteSyncAndRenameSameBytes(benchmark::State& state) {
    TempCodexHome home;
    auto files = applied_files(home, state, state.range(0) != 0);
    bool sync_folder = state.range(1) != 0;
    for (auto _ : state)
        for (const auto& [path, bytes] : files)
            if (!write_sync_and_rename(path, bytes, sync_folder)) state.SkipWithError("write failed");
}
BENCHMARK(BM_WriteSyncAndRenameSameBytes)
    ->ArgNames({"config_only", "sync_folder"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The render and its floor (config.toml's bytes written, synced and renamed; the folder synced too when
// asked) in turn, one of each per iteration: a disk shared with other work slows both alike, and
// `ratio` compares their times.
void BM_WriteCodexConfigBesideFloor(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    TempCodexHome home;
    auto config = gateway_config();
    auto files = applied_files(home, state, true);
    auto catalog = home.codex() / cc::catalog_file_name;
    auto model = cc::select_default_model(config.models);
    bool sync_folder = state.range(0) != 0;
    clock::duration render{};
    clock::duration floor{};
    for (auto _ : state) {
        auto start = clock::now();
        if (!model || !cc::write_codex_config(config, *model, catalog, std::nullopt, {}, std::nullopt))
            state.SkipWithError("write failed");
        auto rendered = clock::now();
        if (!write_sync_and_rename(files[0].first, files[0].second, sync_folder)) state.SkipWithError("write failed");
        floor += clock::now() - rendered;
        render += rendered - start;
    }
    auto per_iteration = [&](clock::duration total) {
        return std::chrono::duration<double, std::micro>(total).count() / static_cast<double>(state.iterations());
    };
    state.counters["render_us"] = per_iteration(render);
    state.counters["floor_us"] = per_iteration(floor);
    state.counters["ratio"] = per_iteration(render) / per_iteration(floor);
}
BENCHMARK(BM_WriteCodexConfigBesideFloor)->ArgName("sync_folder")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
