// Rewriting config.toml starts by reading it and stripping the managed blocks; beside it, toml++
// parsing the same 10,000-line file and a plain read of its bytes.
#include <benchmark/benchmark.h>

#include <toml++/toml.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "codex_config/managed_blocks.hpp"

namespace {

namespace cc = quarn::codex_config;

// Managed blocks around user tables of the usual kinds: comments, dotted keys, inline tables, arrays
// of tables, non-ASCII text.
std::string sample_config(int lines) {
    std::string text;
    text += std::string(cc::top_begin_marker) + "\nmodel = \"gpt-5.5\"\nmodel_provider = \"quarn\"\n" +
            std::string(cc::top_end_marker) + "\n\napproval_policy = \"never\"\n";
    int n = 6;
    for (int table = 0; n < lines - 12; ++table) {
        text += "\n# 项目 " + std::to_string(table) + " — notes\n";
        text += "[mcp_servers.server_" + std::to_string(table) + "]\n";
        text += "command = \"npx\"  # launcher\n";
        text += "args = [\"-y\", \"@scope/server-" + std::to_string(table) + "\"]\n";
        text += "env = { TOKEN = \"x\", \"quoted key\" = 'v' }\n";
        text += "tools.read.enabled = true\n";
        text += "\n[[profiles.p" + std::to_string(table) + ".hooks]]\nname = \"ünïcødé 🔔\"\n";
        n += 10;
    }
    text += "\n" + std::string(cc::provider_begin_marker) +
            "\n[model_providers.quarn]\nname = \"quarn\"\nbase_url = \"https://gw.example/v1\"\n"
            "wire_api = \"responses\"\n\n[projects.\"/h/workspace\"]\ntrust_level = \"trusted\"\n" +
            std::string(cc::provider_end_marker);
    return text;
}

class SampleFile {
public:
    SampleFile() {
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                ("quarn-config-bench-" + std::to_string(::getpid()) + ".toml");
        std::ofstream(path_, std::ios::binary) << sample_config(10000);
        size_ = static_cast<std::int64_t>(std::filesystem::file_size(path_));
    }
    ~SampleFile() { std::filesystem::remove(path_); }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return std::move(bytes).str();
    }
    std::int64_t size() const { return size_; }

private:
    std::filesystem::path path_;
    std::int64_t size_ = 0;
};

const SampleFile& sample() {
    static const SampleFile file;
    return file;
}

void BM_PlainRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(sample().read());
    state.SetBytesProcessed(state.iterations() * sample().size());
}
BENCHMARK(BM_PlainRead);

void BM_ReadAndStripManaged(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cc::strip_managed(sample().read()));
    state.SetBytesProcessed(state.iterations() * sample().size());
}
BENCHMARK(BM_ReadAndStripManaged);

// The strip alone, on bytes already read.
void BM_StripManaged(benchmark::State& state) {
    const std::string text = sample().read();
    for (auto _ : state) benchmark::DoNotOptimize(cc::strip_managed(text));
    state.SetBytesProcessed(state.iterations() * sample().size());
}
BENCHMARK(BM_StripManaged);

void BM_ReadAndTomlParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(toml::parse(sample().read()));
    state.SetBytesProcessed(state.iterations() * sample().size());
}
BENCHMARK(BM_ReadAndTomlParse);

}  // namespace
