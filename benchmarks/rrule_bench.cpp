// Parse + next run of typical rules, and the rule that never matches (the whole year's window).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "automation/rrule.hpp"

using namespace quarn::automation;

namespace {

const TimeZone& new_york() {
    static const TimeZone zone = [] {
        ::setenv("TZ", "America/New_York", 1);
        return TimeZone::load_local();
    }();
    return zone;
}

// Friday 2024-05-10 10:04:30.250 in New York.
constexpr Instant friday{1715349870, 250'000'000};

void run(benchmark::State& state, const char* rule, bool expect_ok) {
    ZonedTime from{friday, new_york()};
    for (auto _ : state) {
        auto next = NextRunAt(rule, from);
        if (next.has_value() != expect_ok) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(next);
    }
}

void BM_Daily(benchmark::State& state) {
    run(state, "FREQ=DAILY;BYHOUR=9;BYMINUTE=0", true);
}
void BM_DailyManyTimes(benchmark::State& state) {
    run(state, "FREQ=DAILY;BYHOUR=9,12,17;BYMINUTE=0,15,30,45", true);
}
void BM_Weekly(benchmark::State& state) {
    run(state, "FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=9;BYMINUTE=30", true);
}
void BM_Hourly(benchmark::State& state) {
    run(state, "FREQ=HOURLY;INTERVAL=2;BYMINUTE=45", true);
}
void BM_Minutely(benchmark::State& state) {
    run(state, "FREQ=MINUTELY;INTERVAL=15", true);
}
void BM_WeeklyNeverMatches(benchmark::State& state) {
    run(state, "FREQ=WEEKLY;BYHOUR=9", false);
}

// A fresh zone each time: the offset spans are probed from the C library before the walk.
void BM_DailyColdZone(benchmark::State& state) {
    new_york();
    for (auto _ : state) {
        auto next = NextRunAt("FREQ=DAILY;BYHOUR=9;BYMINUTE=0", ZonedTime{friday, TimeZone::load_local()});
        benchmark::DoNotOptimize(next);
    }
}

BENCHMARK(BM_Daily);
BENCHMARK(BM_DailyManyTimes);
BENCHMARK(BM_Weekly);
BENCHMARK(BM_Hourly);
BENCHMARK(BM_Minutely);
BENCHMARK(BM_WeeklyNeverMatches);
BENCHMARK(BM_DailyColdZone);

}  // namespace
