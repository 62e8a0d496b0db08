// Model-call events from 10,000 session files, beside cat(1) reading the same bytes.
#include <benchmark/benchmark.h>

#include "codex_session_copies.hpp"
#include "history/sessions/llm_events.hpp"

namespace {

using quarn_bench::sessions;

void BM_ExtractLlmMessageEvents5000(benchmark::State& state) {
    if (!sessions().ready()) return state.SkipWithError("no Codex sessions (run scripts/setup)");
    std::size_t events = 0;
    for (auto _ : state) {
        auto found = quarn::history::extract_llm_message_events(5000);
        events = found.size();
        benchmark::DoNotOptimize(found);
    }
    // The limit is reached about halfway through the files, newest first.
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_ExtractLlmMessageEvents5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatSessionFiles(benchmark::State& state) {
    quarn_bench::cat_session_files(state);
}
BENCHMARK(BM_CatSessionFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
