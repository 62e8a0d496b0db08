/*
 * Formats UTC times by splitting seconds into whole days, which become a calendar date, and a
 * rest, which becomes the time of day.
 */
#include "platform/time_stamp.hpp"

#include <fmt/format.h>

#include <chrono>

namespace quarn::shell {
namespace {

struct CivilDate {
    std::int64_t year;
    unsigned month, day;
};

// Howard Hinnant's civil_from_days: days since 1970-01-01 to a proleptic Gregorian date.
CivilDate civil_from_days(std::int64_t z) {
    // Moves day 0 to 0000-03-01; with years starting in March, the leap day falls last. Day 0
    // gives z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, hence January 1, and 1969 + 1 =
    // 1970.
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2 ? 1 : 0), m, d};
}

}  // namespace

std::string rfc3339_from_unix_seconds(std::int64_t seconds) {
    // Clamping also keeps the division and remainder below from yielding negative parts.
    if (seconds < 0) seconds = 0;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    CivilDate date = civil_from_days(days);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", date.year, date.month, date.day, rest / 3600,
                       rest % 3600 / 60, rest % 60);
}

std::string now_rfc3339() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return rfc3339_from_unix_seconds(std::chrono::floor<std::chrono::seconds>(since_epoch).count());
}

}  // namespace quarn::shell
