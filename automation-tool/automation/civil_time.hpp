// civil_time.hpp — calendar fields of an instant in a zone, and a wall-clock time back to an instant.
#pragma once

#include <cstdint>

#include "automation/time_zone.hpp"

namespace quarn::automation {

struct CivilTime {
    std::int64_t year{};
    int month{};  // 1..12
    int day{};    // 1..31
    int hour{};
    int minute{};
    int second{};
    int weekday{};  // 0 Sunday .. 6 Saturday
};

std::int64_t floor_div(std::int64_t a, std::int64_t b);
std::int64_t floor_mod(std::int64_t a, std::int64_t b);

// Days since 1970-01-01 of a proleptic Gregorian date; a day beyond the month's end carries over.
std::int64_t days_from_civil(std::int64_t year, int month, int day);

// The fields of the instant moved by the offset the zone has in force at that very instant.
CivilTime civil_at(std::int64_t unix_seconds, const TimeZone& zone);

// A local date and time of day as an instant of `zone`. Read as UTC (W), shifted by the offset at W
// when the result still lies in W's offset span, else by the offset in force at the shifted instant:
// a skipped time lands on the far side of the gap, a repeated one on the pass that rule picks.
std::int64_t from_wall_clock(std::int64_t year, int month, int day, int hour, int minute, int second,
                             const TimeZone& zone);

}  // namespace quarn::automation
