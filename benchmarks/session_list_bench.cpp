// The session list over 10,000 session files, beside cat(1) reading the same bytes: once with nothing
// kept from an earlier list, so every file is read whole and each of its lines checked, and once as the
// History view opens again, when only the walk and the file stamps are new.
#include <benchmark/benchmark.h>

#include "codex_session_copies.hpp"
#include "history/sessions/session_list.hpp"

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

void BM_CatSessionFiles(benchmark::State& state) {
    quarn_bench::cat_session_files(state);
}
BENCHMARK(BM_CatSessionFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
