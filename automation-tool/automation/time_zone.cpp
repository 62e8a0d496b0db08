#include "automation/time_zone.hpp"

#include <time.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

namespace quarn::automation {
namespace {

// Offset changes closer together than the probe step could go unseen; the zone data has none.
constexpr std::int64_t probe_step = 30 * 60;
constexpr std::int64_t look_back = 2 * 86400;
constexpr std::int64_t look_ahead = 16 * 86400;
constexpr std::size_t cache_limit = 4096;
// Far enough for any date anyone schedules, near enough that the arithmetic below never overflows.
constexpr std::int64_t domain = std::int64_t{1} << 50;

std::int32_t raw_offset(std::int64_t seconds) {
    time_t t = static_cast<time_t>(std::clamp(seconds, -domain, domain));
    tm fields{};
    if (localtime_r(&t, &fields) == nullptr) return 0;
    return static_cast<std::int32_t>(fields.tm_gmtoff);
}

// First second in (from, limit) whose offset is not `offset`, or `limit`; raw_offset(from) == offset.
std::int64_t change_after(std::int64_t from, std::int64_t limit, std::int32_t offset) {
    for (std::int64_t same = from; same < limit - 1;) {
        std::int64_t probe = std::min(same + probe_step, limit - 1);
        if (raw_offset(probe) != offset) {
            while (probe - same > 1) {
                std::int64_t mid = same + (probe - same) / 2;
                (raw_offset(mid) == offset ? same : probe) = mid;
            }
            return probe;
        }
        same = probe;
    }
    return limit;
}

// Earliest second in [limit, from] from which the offset stays `offset` up to `from`.
std::int64_t change_before(std::int64_t from, std::int64_t limit, std::int32_t offset) {
    for (std::int64_t same = from; same > limit;) {
        std::int64_t probe = std::max(same - probe_step, limit);
        if (raw_offset(probe) != offset) {
            while (same - probe > 1) {
                std::int64_t mid = probe + (same - probe) / 2;
                (raw_offset(mid) == offset ? same : probe) = mid;
            }
            return same;
        }
        same = probe;
    }
    return limit;
}

}  // namespace

Instant Instant::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int32_t>(ts.tv_nsec)};
}

Instant Instant::from_unix_ms(std::int64_t ms) {
    std::int64_t seconds = ms / 1000, rest = ms % 1000;
    if (rest < 0) --seconds, rest += 1000;
    return {seconds, static_cast<std::int32_t>(rest * 1'000'000)};
}

// Disjoint spans sorted by begin; neighbours with one offset are merged.
struct TimeZone::Cache {
    std::mutex mutex;
    std::vector<OffsetSpan> spans;
};

const TimeZone& TimeZone::local() {
    static const TimeZone zone = load_local();
    return zone;
}

TimeZone TimeZone::load_local() {
    tzset();
    TimeZone zone;
    zone.m_cache = std::make_shared<Cache>();
    return zone;
}

OffsetSpan TimeZone::span_at(std::int64_t t) const {
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    if (!m_cache) return {min, max, 0};
    if (t < -domain || t > domain) return {t, t + 1, raw_offset(t)};

    std::lock_guard lock(m_cache->mutex);
    auto& spans = m_cache->spans;
    auto next = std::upper_bound(spans.begin(), spans.end(), t,
                                 [](std::int64_t v, const OffsetSpan& s) { return v < s.begin; });
    if (next != spans.begin() && t < std::prev(next)->end) return *std::prev(next);

    std::int64_t lower = t - look_back, upper = t + look_ahead;
    if (next != spans.begin()) lower = std::max(lower, std::prev(next)->end);
    if (next != spans.end()) upper = std::min(upper, next->begin);
    std::int32_t offset = raw_offset(t);
    OffsetSpan found{change_before(t, lower, offset), change_after(t, upper, offset), offset};

    if (spans.size() >= cache_limit) {
        spans.clear();
        next = spans.end();
    }
    auto at = spans.insert(next, found);
    if (std::next(at) != spans.end() && std::next(at)->begin == at->end && std::next(at)->offset == offset) {
        at->end = std::next(at)->end;
        spans.erase(std::next(at));
    }
    if (at != spans.begin() && std::prev(at)->end == at->begin && std::prev(at)->offset == offset) {
        std::prev(at)->end = at->end;
        at = std::prev(spans.erase(at));
    }
    return found;
}

}  // namespace quarn::automation
