// Moving one 50 MB session to the managed provider, beside cp(1) copying the same file: the rewrite
// reads and writes every line once, so it should stay within a small factor of a plain copy.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "history/sessions/session_migration.hpp"
#include "platform/process.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t session_bytes = 50 * 1000 * 1000;

// Lines shaped as Codex writes them: a large first record naming another provider, then turns of
// messages, tool calls and usage records, some of them tens of kilobytes long.
std::string session_text() {
    std::string text =
        R"({"timestamp":"2026-12-27T03:16:50.974Z","type":"session_meta","payload":{"id":"01a2b580-4049-7752-abd2-19db0e044326","cwd":"/w","model_provider":"openai","base_instructions":{"text":")" +
        std::string(20000, 'i') + "\"}}}\n";
    const std::string lines[] = {
        R"({"timestamp":"2026-12-27T03:16:51.018Z","type":"turn_context","payload":{"turn_id":"t","model":"gpt-old","cwd":"/w"}})",
        R"({"timestamp":"2026-12-27T03:16:51.032Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"请看一下这个仓库 and fix the build"}]}})",
        R"({"timestamp":"2026-12-27T03:16:51.085Z","type":"response_item","payload":{"type":"function_call_output","call_id":"c","output":")" +
            std::string(60 * 1024, 'o') + "\"}}",
        R"({"timestamp":"2026-12-27T03:16:51.089Z","type":"token_usage_record","payload":{"response_id":"resp_1","usage":{"input_tokens":1,"output_tokens":1}}})",
        R"({"timestamp":"2026-12-27T03:16:51.092Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
            std::string(3000, 'a') + "\"}]}}",
    };
    for (std::size_t i = 0; text.size() < session_bytes; ++i) text += lines[i % std::size(lines)] + "\n";
    return text;
}

struct Workspace {
    Workspace() {
        char pattern[] = "/tmp/quarn-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        original = root / "original.jsonl";
        session = root / ".codex/sessions/2026/12/27/rollout-2026-12-27T03-16-50-01a2b580.jsonl";
        fs::create_directories(session.parent_path());
        std::ofstream(original, std::ios::binary) << session_text();
    }
    ~Workspace() { fs::remove_all(root); }

    void fresh_session() {
        fs::copy_file(original, session, fs::copy_options::overwrite_existing);
        fs::last_write_time(session, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }

    fs::path root, original, session;
};

void BM_MigrateSession50MB(benchmark::State& state) {
    Workspace workspace;
    for (auto _ : state) {
        state.PauseTiming();
        workspace.fresh_session();
        state.ResumeTiming();
        auto count = quarn::history::migrate_sessions_in(workspace.root / ".codex", {"gpt-offered"}, "gpt-default");
        if (count != 1) state.SkipWithError("the session was not migrated");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(workspace.original)));
}
BENCHMARK(BM_MigrateSession50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpSession50MB(benchmark::State& state) {
    Workspace workspace;
    fs::path copy = workspace.root / "copy.jsonl";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
        auto cp = quarn::process::run({.argv = {"cp", workspace.original.string(), copy.string()}});
        if (!cp || !cp->success()) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(workspace.original)));
}
BENCHMARK(BM_CpSession50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
