// The redaction every log line, activity record and error summary goes through, on large mixed texts:
// the cost per byte must stay flat from 64 KiB to 1 MiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "text/redaction.hpp"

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

// What a log mostly holds: time-stamped lines, JSON events, addresses and counts, with a credential in
// about one line of ten.
std::string typical_log(std::size_t bytes) {
    static const char* const lines[] = {
        "2026-12-26T23:59:01.123Z [quarn] INFO dispatcher: request model=gpt-5 effort=medium status=200 "
        "latency_ms=812 endpoint=https://gw.example.com/v1/responses\n",
        "2026-12-26T23:59:01.456Z [quarn] WARN http: retry 2/5 after 502 Bad Gateway from upstream "
        "(request_id=req_8f3a2b91, attempt=2)\n",
        "{\"type\":\"response.completed\",\"model\":\"gpt-5\",\"usage\":{\"input_tokens\":1234,"
        "\"output_tokens\":56,\"total\":1290},\"status\":\"ok\"}\n",
        "2026-12-26T23:59:01.789Z [quarn] INFO 模型网关返回错误 502，请稍后重试 (provider: quarn)\n",
        "2026-12-26T23:59:02.001Z [quarn] DEBUG codex exec --json finished in 12.3s; exit_code=0, "
        "HTTP status code: 200\n",
        "2026-12-26T23:59:02.010Z [quarn] INFO session 019b5a3e-7c41-7d12-9a0e-3f6c2b8d4e11 cwd=/home/user/project "
        "max_tokens=4096\n",
        "2026-12-26T23:59:02.020Z [quarn] WARN proxy http://proxy.internal:3128 refused the connection, "
        "falling back to a direct one\n",
        "2026-12-26T23:59:02.030Z [quarn] INFO plugin list loaded: 12 plugins, 3 marketplaces, took 41 ms\n",
        "2026-12-26T23:59:02.040Z [quarn] DEBUG page load finished: index.html (200) at 16:45:12 in 230 ms\n",
        "2026-12-26T23:59:02.050Z [quarn] ERROR auth: refresh failed: 401 {\"detail\":\"Token is invalid\"} "
        "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NSJ9.c2ln\n",
    };
    std::string text;
    // Reserved up front: a doubling string would leave its high-water mark in the peak measured below.
    text.reserve(bytes + 256);
    for (std::size_t i = 0; text.size() < bytes; ++i) text += lines[i % std::size(lines)];
    text.resize(bytes);
    return text;
}

// The process's resident high-water mark or resident size in bytes, and a reset of the mark to the
// current size (Linux).
std::size_t resident_bytes(std::string_view field = "VmHWM:") {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::stoul(line.substr(field.size())) * 1024;
    return 0;
}
void reset_peak_resident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_SanitizeTypicalLog(benchmark::State& state) {
    std::string text = typical_log(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quarn::history::sanitize_diagnostic_text(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SanitizeTypicalLog)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The floor to compare with: one pass over the same bytes that copies them and turns line breaks
// into spaces, as the routine's first step does.
void BM_ByteScanTypicalLog(benchmark::State& state) {
    std::string text = typical_log(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy = text;
        for (char& c : copy)
            if (c == '\r' || c == '\n') c = ' ';
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ByteScanTypicalLog)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// A whole log of 100 MB at once, with the process's peak resident size over the size of the text
// (the text itself counts once), and beside it one memchr pass over the same bytes.
const std::string& large_log() {
    static const std::string text = typical_log(100'000'000);
    return text;
}

void BM_SanitizeLargeLog(benchmark::State& state) {
    const std::string& text = large_log();
    double peak = 0;
    double before = 0;
    for (auto _ : state) {
        reset_peak_resident();
        before = static_cast<double>(resident_bytes("VmRSS:"));
        benchmark::DoNotOptimize(quarn::history::sanitize_diagnostic_text(text));
        peak = std::max(peak, static_cast<double>(resident_bytes()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    // The whole process's peak, and the routine's own share of it with the text counted once.
    auto input = static_cast<double>(text.size());
    state.counters["peak_per_input"] = peak / input;
    state.counters["own_peak_per_input"] = (peak - before + input) / input;
}
BENCHMARK(BM_SanitizeLargeLog)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MemchrLargeLog(benchmark::State& state) {
    const std::string& text = large_log();
    for (auto _ : state) {
        std::size_t lines = 0;
        for (const char* at = text.data(), *end = text.data() + text.size();
             (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr; ++at)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemchrLargeLog)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    "token:::::",
    "token:\"x ",
    "token:\\\"a token:\\\\\"b token:'d ",
    "bearer bearer ",
    "basic ",
    "eyJxxxxxxxxxxx.eyJyyyyyyyyyyy",
    "sk-sk-sk-sk-",
    "https://h/",
    "http://http://",
    "x://a:b@x://",
    "Authorization: x, a=",
    "Cookie: a=1; ",
    "password: [[{\"",
    "password: '\"",
    "Bearer (Bearer ",
    "token token code: ",
    "\\\\\\\\\"",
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
