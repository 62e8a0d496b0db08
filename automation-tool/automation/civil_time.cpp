/*
 * Turns Unix seconds into a zone's calendar fields and back with integer arithmetic alone. Both
 * directions pass through a count of days from 1970-01-01. Divisions that can meet negative values
 * are floored, so instants before 1970 still fall on the right day.
 */
#include "automation/civil_time.hpp"

namespace quarn::automation {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    return a - floor_div(a, b) * b;
}

// Howard Hinnant's days_from_civil / civil_from_days, on eras of 400 years.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    std::int64_t era = floor_div(y, 400);
    auto yoe = static_cast<unsigned>(y - era * 400);
    auto m = static_cast<unsigned>(month);
    // Months count from March, which puts the leap day at the end of the year: March gives 0,
    // April (153 + 2) / 5 = 31.
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + (day - 1);
}

CivilTime civil_at(std::int64_t unix_seconds, const TimeZone& zone) {
    std::int64_t local = unix_seconds + zone.offset_at(unix_seconds);
    std::int64_t days = floor_div(local, 86400);
    std::int64_t of_day = local - days * 86400;

    std::int64_t z = days + 719468;
    std::int64_t era = floor_div(z, 146097);
    auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes leap days out before dividing: day 1460 of an era becomes 1459 and stays in year 3,
    // where 1460 / 365 would give 4.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);

    CivilTime civil;
    civil.year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    civil.month = month;
    civil.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    civil.hour = static_cast<int>(of_day / 3600);
    civil.minute = static_cast<int>(of_day % 3600 / 60);
    civil.second = static_cast<int>(of_day % 60);
    civil.weekday = static_cast<int>(floor_mod(days + 4, 7));  // 1970-01-01 was a Thursday
    return civil;
}

std::int64_t from_wall_clock(std::int64_t year, int month, int day, int hour, int minute, int second,
                             const TimeZone& zone) {
    std::int64_t wall = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    OffsetSpan span = zone.span_at(wall);
    if (span.offset == 0) return wall;
    std::int64_t shifted = wall - span.offset;
    if (shifted >= span.begin && shifted < span.end) return shifted;
    // Where +1h changes to +2h at 01:00 UTC, wall time 02:30 is skipped: less 2h it is 00:30,
    // before the span begins, so +1h applies and the result is 01:30 UTC, locally 03:30.
    return wall - zone.offset_at(shifted);
}

}  // namespace quarn::automation
