// The next run against a literal reading of the rules: a walk over every minute that asks the C
// library for the offset at each step, and a wall-clock conversion that checks the offset minute by
// minute. Slow, but shares no code with the cached spans and the skip-ahead walk under test.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <random>

#include "automation/rrule.hpp"
#include "automation/zone_kit.hpp"

using namespace quarn::automation;
using namespace quarn::automation::testing;

namespace {

// Seconds east of UTC at instant t. The zone is the process's local one, not an argument, so
// use_zone has to run before this or any helper built on it.
std::int64_t offset_of(std::int64_t t) {
    time_t at = static_cast<time_t>(t);
    tm fields{};
    localtime_r(&at, &fields);
    return fields.tm_gmtoff;
}

// The C library counts years from 1900 and months from 0, while CivilTime holds the full year and
// months from 1. Weekdays start with Sunday as 0 in tm.
CivilTime fields_of(std::int64_t t) {
    time_t at = static_cast<time_t>(t);
    tm f{};
    localtime_r(&at, &f);
    return {f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, f.tm_wday};
}

// Reads the wall clock as if it were UTC, takes the offset there and keeps it if it holds for
// every minute up to the shifted instant; otherwise the offset at the shifted instant decides. New
// York, 2024-03-10 02:30: the offset at 02:30Z is -5 h, which shifts to 07:30Z, but the change at
// 07:00Z lies between, so the -4 h found there gives 06:30Z.
std::int64_t literal_wall_clock(const CivilTime& c) {
    std::int64_t wall = days_from_civil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
    std::int64_t offset = offset_of(wall);
    if (offset == 0) return wall;
    std::int64_t shifted = wall - offset;
    bool same = true;
    for (std::int64_t t = std::min(wall, shifted); t <= std::max(wall, shifted) && same; t += 60)
        same = offset_of(t) == offset;
    return same ? shifted : wall - offset_of(shifted);
}

bool contains(const std::vector<std::int64_t>& list, std::int64_t v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// Starts at the first whole minute strictly after the given second, so a start at exactly 09:00:00
// first tries 09:01. An empty hour or minute list means 0, and BYDAY is ignored for DAILY.
std::optional<std::int64_t> literal_walk(const rrule& r, std::int64_t from_seconds, std::int64_t max_steps) {
    std::vector<std::int64_t> hours = r.byHour.empty() ? std::vector<std::int64_t>{0} : r.byHour;
    std::vector<std::int64_t> minutes = r.byMinute.empty() ? std::vector<std::int64_t>{0} : r.byMinute;
    std::int64_t t = floor_div(from_seconds, 60) * 60 + 60;
    for (std::int64_t step = 0; step < max_steps; ++step, t += 60) {
        CivilTime c = fields_of(t);
        bool day_ok = r.freq == "DAILY" || std::find(r.byDay.begin(), r.byDay.end(), c.weekday) != r.byDay.end();
        if (contains(hours, c.hour) && contains(minutes, c.minute) && day_ok) {
            // Where an offset is not a whole number of minutes, a whole UTC minute has local
            // seconds left over; a run is meant for second 0.
            c.second = 0;
            return literal_wall_clock(c) * 1000;
        }
    }
    return std::nullopt;
}

// Adds the interval as exact elapsed time, then moves to the first listed minute within the local
// hour reached. In a repeated hour that can fall at or before the start, and then the interval is
// added once more.
std::int64_t literal_hourly(const rrule& r, Instant from) {
    std::int64_t next = from.seconds + r.interval * 3600;
    if (r.byMinute.empty()) return floor_div(next, 60) * 60 * 1000;
    CivilTime c = fields_of(next);
    c.minute = static_cast<int>(r.byMinute.front());
    c.second = 0;
    std::int64_t candidate = literal_wall_clock(c);
    if (candidate <= from.seconds) candidate += r.interval * 3600;
    return candidate * 1000;
}

// Hours stay below 5 because most of the changes tested happen early in the local day. Weekly
// rules always carry BYDAY, without which nothing would match.
std::string random_rule(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto list = [&](int count, int range) {
        std::string text;
        for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(pick(range));
        return text;
    };
    static const char* days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    switch (pick(4)) {
        case 0:
            return "FREQ=DAILY;BYHOUR=" + list(1 + pick(2), 5) + ";BYMINUTE=" + list(1 + pick(3), 60);
        case 1:
            return std::string("FREQ=WEEKLY;BYDAY=") + days[pick(7)] + "," + days[pick(7)] + ";BYHOUR=" + list(1, 4) +
                   ";BYMINUTE=" + list(1, 60);
        case 2:
            return "FREQ=HOURLY;INTERVAL=" + std::to_string(1 + pick(3)) + ";BYMINUTE=" + list(1, 60);
        default:
            return "FREQ=HOURLY;INTERVAL=" + std::to_string(1 + pick(25));
    }
}

// Random rules from random instants within a day of each given transition.
void compare_near(const char* zone_name, std::initializer_list<const char*> transitions) {
    TimeZone zone = use_zone(zone_name);
    std::mt19937 rng(20240310);
    int compared = 0;
    for (const char* transition : transitions) {
        std::int64_t around = utc(transition).seconds;
        for (int i = 0; i < 60; ++i) {
            Instant from{around - 86400 + static_cast<std::int64_t>(rng() % (2 * 86400)),
                         static_cast<std::int32_t>(rng() % 1'000'000'000)};
            // Every fourth start sits exactly on a minute, where "strictly after" matters.
            // floor_mod keeps this rounding down for negative seconds before 1970.
            if (i % 4 == 0) from.nanos = 0, from.seconds -= floor_mod(from.seconds, 60);
            std::string text = random_rule(rng);
            SCOPED_TRACE(text + " from " + utc_text(from.unix_ms()));
            rrule r = parseRRule(text).value();
            auto got = NextRunAt(text, ZonedTime{from, zone});
            ASSERT_TRUE(got) << got.error();
            std::optional<std::int64_t> want =
                r.freq == "HOURLY" ? literal_hourly(r, from) : literal_walk(r, from.seconds, 9 * 1440);
            ASSERT_TRUE(want);
            EXPECT_EQ(utc_text(*got), utc_text(*want));
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

}  // namespace

TEST(NextRunReference, AmericaNewYork) {
    compare_near("America/New_York", {"2024-03-10T07:00:00Z", "2024-11-03T06:00:00Z", "2025-03-09T07:00:00Z"});
}

TEST(NextRunReference, EuropeBerlin) {
    compare_near("Europe/Berlin", {"2024-03-31T01:00:00Z", "2024-10-27T01:00:00Z"});
}

// The instants are those of Berlin, since both zones change at 01:00 UTC, but London's winter
// offset is zero and takes the early return in literal_wall_clock.
TEST(NextRunReference, EuropeLondon) {
    compare_near("Europe/London", {"2024-03-31T01:00:00Z", "2024-10-27T01:00:00Z"});
}

TEST(NextRunReference, AsiaShanghaiAndUtc) {
    compare_near("Asia/Shanghai", {"2024-05-10T00:00:00Z", "1991-09-14T15:00:00Z"});
    compare_near("UTC", {"2024-02-29T00:00:00Z"});
}

// Zones whose changes are not a whole hour, or that skipped a calendar day.
TEST(NextRunReference, OddZones) {
    // Lord Howe shifts by 30 minutes, Apia jumped over 30 December 2011 and Kathmandu moved by 15
    // minutes. The 1937 instants are negative Unix times.
    compare_near("Australia/Lord_Howe", {"2024-04-06T15:00:00Z", "2024-10-05T15:30:00Z"});
    compare_near("Pacific/Apia", {"2011-12-30T10:00:00Z"});
    compare_near("Asia/Kathmandu", {"1986-01-01T00:00:00Z"});
    compare_near("Europe/Amsterdam", {"1937-07-01T00:00:00Z"});
}
