// The redaction every log line, activity record and error summary goes through, on large mixed texts:
// the cost per byte must stay flat from 64 KiB to 1 MiB.
#include <benchmark/benchmark.h>

#include <string>

#include "history/text/redaction.hpp"

namespace {

// Prose, Chinese, JSON, headers, query strings, addresses and near-misses in a repeating mix.
std::string mixed_text(std::size_t bytes) {
    static const char* const pieces[] = {
        "request failed: Authorization: Bearer abc.DEF-123 ",
        "模型网关返回错误 502，请稍后重试 ",
        "{\"access_token\":\"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NSJ9.c2ln\",\"code\":123,\"mode\":\"code\"} ",
        "GET https://user:pw@gw.example.com:8443/v1/responses?token=abc&x=1#f, ",
        "password = \"hunter2\" cookie: a=1; ",
        "key sk-proj-abcdefghijklmnop1234 basic plan Basic dXNlcjpwYXNz ",
        "retry 3 of 5 at 12:30 status: ok == http://token-service:8080/v1 ",
        "tokentokentoken bearerbearer https:// eyJ.eyJ. sk- ",
    };
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) text += pieces[i % std::size(pieces)];
    text.resize(bytes);
    return text;
}

void BM_SanitizeDiagnosticText(benchmark::State& state) {
    std::string text = mixed_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quarn::history::sanitize_diagnostic_text(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SanitizeDiagnosticText)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Shapes that would make a backtracking or rescanning scanner quadratic: values without a terminator,
// quotes that never close, escape levels, scheme words and near-miss needles in long runs.
const char* const worst_cases[] = {
    "token:::::",     "token:\"x ", "token:\\\"a token:\\\\\"b token:'d ",
    "bearer bearer ", "basic ",     "eyJxxxxxxxxxxx.eyJyyyyyyyyyyy",
    "sk-sk-sk-sk-",   "https://h/",
};

void BM_SanitizeWorstCases(benchmark::State& state) {
    std::string text;
    std::string unit = worst_cases[state.range(0)];
    while (text.size() < static_cast<std::size_t>(state.range(1))) text += unit;
    text.resize(static_cast<std::size_t>(state.range(1)));
    state.SetLabel(unit);
    for (auto _ : state) benchmark::DoNotOptimize(quarn::history::sanitize_diagnostic_text(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
}
BENCHMARK(BM_SanitizeWorstCases)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(worst_cases) - 1, 1), {64 << 10, 1 << 20}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
