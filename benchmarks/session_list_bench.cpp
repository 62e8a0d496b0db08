// The session list over 10,000 session files, beside cat(1) reading the same bytes: once with nothing
// kept from an earlier list, so every file is read whole and each of its lines checked, and once as the
// History view opens again, when only the walk and the file stamps are new. Then the Markdown export of
// one session in that home, and the transcript of one long session beside cat(1) of its file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "codex_session_copies.hpp"
#include "history/sessions/rollout_files.hpp"
#include "history/sessions/session_list.hpp"
#include "history/sessions/transcript.hpp"

namespace {

using quarn_bench::sessions;

void BM_CodexSessions10000(benchmark::State& state) {
    if (!sessions().ready()) return state.SkipWithError("no Codex sessions (run scripts/setup)");
    std::size_t listed = 0;
    for (auto _ : state) {
        quarn::history::SessionListCache nothing_kept;
        auto found = quarn::history::codex_sessions_in(sessions().root().parent_path(), nothing_kept);
        listed = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["listed"] = static_cast<double>(listed);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sessions().bytes()));
}
BENCHMARK(BM_CodexSessions10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same list as the History view asks for it: the time until its first rows are known, beside the whole.
void BM_CodexSessions10000FirstRows(benchmark::State& state) {
    if (!sessions().ready()) return state.SkipWithError("no Codex sessions (run scripts/setup)");
    std::vector<double> first_ms;
    for (auto _ : state) {
        quarn::history::SessionListCache nothing_kept;
        auto asked = std::chrono::steady_clock::now();
        auto found = quarn::history::codex_sessions_in(
            sessions().root().parent_path(), nothing_kept, [&](const std::vector<quarn::history::SessionMeta>&) {
                first_ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
            });
        benchmark::DoNotOptimize(found);
    }
    std::sort(first_ms.begin(), first_ms.end());
    state.counters["first_rows_ms"] = first_ms.empty() ? -1 : first_ms[first_ms.size() / 2];
}
BENCHMARK(BM_CodexSessions10000FirstRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CodexSessions10000Again(benchmark::State& state) {
    if (!sessions().ready()) return state.SkipWithError("no Codex sessions (run scripts/setup)");
    quarn::history::SessionListCache kept;
    (void)quarn::history::codex_sessions_in(sessions().root().parent_path(), kept);
    for (auto _ : state) {
        auto found = quarn::history::codex_sessions_in(sessions().root().parent_path(), kept);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_CodexSessions10000Again)->Unit(benchmark::kMillisecond)->UseRealTime();

// The walk alone: every folder listed and every file's stamp taken, which any list does before reading.
void BM_WalkSessionFiles10000(benchmark::State& state) {
    if (!sessions().ready()) return state.SkipWithError("no Codex sessions (run scripts/setup)");
    for (auto _ : state) {
        std::vector<quarn::history::FoundFile> found;
        quarn::history::collect_rollout_files(sessions().root(), found);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_WalkSessionFiles10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatSessionFiles(benchmark::State& state) {
    quarn_bench::cat_session_files(state);
}
BENCHMARK(BM_CatSessionFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Exported from the History view, whose list was read just before.
void BM_ExportOneSessionOf10000(benchmark::State& state) {
    if (!sessions().ready()) return state.SkipWithError("no Codex sessions (run scripts/setup)");
    auto listed = quarn::history::codex_sessions();
    const std::string id = listed.at(listed.size() / 2).id;
    std::size_t size = 0;
    for (auto _ : state) {
        auto markdown = quarn::history::export_session_markdown(id);
        size = markdown.size();
        benchmark::DoNotOptimize(markdown);
    }
    state.counters["markdown_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ExportOneSessionOf10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One session of 50 MB: a copy's first line, then its other lines over and over, as a long
// conversation writes them. Lies in the 10,000-session home only while these two run.
class LongSession {
public:
    LongSession() {
        namespace fs = std::filesystem;
        fs::path first;
        for (const auto& entry : fs::recursive_directory_iterator(sessions().root()))
            if (entry.is_regular_file()) {
                first = entry.path();
                break;
            }
        std::ifstream in(first, std::ios::binary);
        std::string head, line, body;
        std::getline(in, head);
        while (std::getline(in, line)) body += line + "\n";
        std::string text = head + "\n";
        while (text.size() < 50'000'000) text += body;
        m_path = sessions().root() / "long" / "rollout-2026-12-27T03-16-50-long-session.jsonl";
        fs::create_directories(m_path.parent_path());
        std::ofstream(m_path, std::ios::binary) << text;
        m_bytes = text.size();
    }
    ~LongSession() { std::filesystem::remove_all(m_path.parent_path()); }
    std::size_t bytes() const { return m_bytes; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::size_t m_bytes = 0;
};

void BM_SessionTranscript50MB(benchmark::State& state) {
    if (!sessions().ready()) return state.SkipWithError("no Codex sessions (run scripts/setup)");
    LongSession long_session;
    std::size_t messages = 0;
    for (auto _ : state) {
        auto transcript = quarn::history::session_transcript("long-session");
        messages = transcript.size();
        benchmark::DoNotOptimize(transcript);
    }
    state.counters["messages"] = static_cast<double>(messages);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * long_session.bytes()));
}
BENCHMARK(BM_SessionTranscript50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatSession50MB(benchmark::State& state) {
    if (!sessions().ready()) return state.SkipWithError("no Codex sessions (run scripts/setup)");
    LongSession long_session;
    for (auto _ : state) {
        auto cat = quarn::process::run({.argv = {"cat", long_session.path().string()}, .max_output = 1});
        if (!cat || !cat->success()) state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * long_session.bytes()));
}
BENCHMARK(BM_CatSession50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
