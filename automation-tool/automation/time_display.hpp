// time_display.hpp — how the tool shows an instant to its user: local wall clock to the minute.
#pragma once

#include <cstdint>
#include <string>

#include "automation/time_zone.hpp"

namespace quarn::automation {

// Shows many instants of one zone, as a listing does: the zone is looked up again only when an
// instant leaves the offset span of the one before, and each text is appended to the caller's buffer.
class TimeDisplay {
public:
    explicit TimeDisplay(const TimeZone& zone) : m_zone(zone) {}

    // "2024-05-13 09:05"; seconds are cut off, not rounded.
    void append(std::string& out, std::int64_t unix_ms);
    // append() for a next run above 0; "-" when there is none (0 or below).
    void append_next_run(std::string& out, std::int64_t unix_ms);

private:
    const TimeZone& m_zone;
    OffsetSpan m_span{.begin = 0, .end = 0, .offset = 0};  // empty until the first look-up
    // The local day of the instant before, as local seconds of its midnight and its "YYYY-MM-DD ".
    std::int64_t m_day_start = 1;  // no midnight: none yet
    char m_date[12]{};
};

// One instant in `zone` (callers pass TimeZone::local()), as TimeDisplay::append shows it.
std::string display_time(std::int64_t unix_ms, const TimeZone& zone);

// display_time of a next run above 0; "-" when there is none (0 or below).
std::string next_run_text(std::int64_t unix_ms, const TimeZone& zone);

}  // namespace quarn::automation
