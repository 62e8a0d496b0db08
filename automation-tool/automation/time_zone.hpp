// time_zone.hpp — instants, UTC offsets and the spans over which a zone keeps its offset.
// The local zone is the C library's (TZ, else /etc/localtime) read through localtime_r. The C library
// has no list of transitions, so offset changes are found by probing and bisection and kept in a cache.
#pragma once

#include <cstdint>
#include <memory>

namespace quarn::automation {

// A point in time: whole seconds since the Unix epoch and a fraction, 0 <= nanos < 1e9.
struct Instant {
    std::int64_t seconds{};
    std::int32_t nanos{};

    static Instant now();
    static Instant from_unix_ms(std::int64_t ms);
    // Whole milliseconds; the rest of the fraction is dropped.
    std::int64_t unix_ms() const { return seconds * 1000 + nanos / 1'000'000; }
};

// [begin, end) in Unix seconds over which the zone's offset (seconds east of UTC) stays `offset`.
// A span may stop short of the real transition (the probes reach only so far); the offset is the
// same at every second inside it.
struct OffsetSpan {
    std::int64_t begin{};
    std::int64_t end{};
    std::int32_t offset{};
};

class TimeZone {
public:
    TimeZone() = default;  // UTC
    static TimeZone utc() { return {}; }

    // The process's zone, loaded on first use and shared by every thread afterwards. TZ must not be
    // changed once threads run; a test that sets TZ calls tzset() and then load_local().
    static const TimeZone& local();
    static TimeZone load_local();

    // Thread-safe; the cache behind a local zone has its own lock.
    OffsetSpan span_at(std::int64_t unix_seconds) const;
    std::int32_t offset_at(std::int64_t unix_seconds) const { return span_at(unix_seconds).offset; }

private:
    struct Cache;
    std::shared_ptr<Cache> m_cache;
};

// An instant and the zone its wall clock is read in.
struct ZonedTime {
    Instant instant{};
    TimeZone zone{};
};

}  // namespace quarn::automation
