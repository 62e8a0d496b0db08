// Text paths every response and record goes through: UTF-8 repair of a 10 MiB body and the strict reader.
#include <benchmark/benchmark.h>

#include "platform/base/json.hpp"
#include "platform/base/utf8.hpp"

namespace {

std::string mixed_text(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "model gateway 响应 ok ";
    text.resize(bytes);
    return text;
}

void BM_Utf8RepairValid(benchmark::State& state) {
    std::string body = mixed_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quarn::utf8::repair(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Utf8RepairValid)->Arg(1 << 10)->Arg(10 << 20);

void BM_JsonParseStrict(benchmark::State& state) {
    nlohmann::json doc = nlohmann::json::array();
    for (int i = 0; i < state.range(0); ++i)
        doc.push_back({{"id", i}, {"name", "model-" + std::to_string(i)}, {"enabled", i % 2 == 0}});
    std::string text = doc.dump();
    for (auto _ : state) benchmark::DoNotOptimize(quarn::json::parse_strict(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseStrict)->Arg(100)->Arg(10000);

}  // namespace
