/*
 * Checks how instants in Unix milliseconds are turned into local "YYYY-MM-DD HH:MM" text. Each
 * test picks a zone through use_zone, which sets TZ for the whole process, and builds its instants
 * with utc. The first tests use the one-shot functions; the last drives a single TimeDisplay
 * through many instants, where state kept between calls could matter.
 */
#include "automation/time_display.hpp"

#include <gtest/gtest.h>

#include "automation/zone_kit.hpp"

using namespace quarn::automation;
using namespace quarn::automation::testing;

TEST(TimeDisplay, LocalWallClockToTheMinute) {
    TimeZone zone = use_zone("Asia/Shanghai");
    // The minute is cut, not rounded: 59.999 seconds past 01:05 still reads 01:05, or 09:05 at
    // UTC+8.
    std::int64_t ms = utc("2024-05-13T01:05:59.999Z").seconds * 1000 + 999;
    EXPECT_EQ(display_time(ms, zone), "2024-05-13 09:05");
    EXPECT_EQ(display_time(ms, TimeZone::utc()), "2024-05-13 01:05");
    EXPECT_EQ(display_time(utc("2024-12-31T16:00:00Z").seconds * 1000, zone), "2025-01-01 00:00");
    EXPECT_EQ(display_time(0, zone), "1970-01-01 08:00");
}

TEST(TimeDisplay, FollowsTheZoneAcrossDaylightSaving) {
    TimeZone zone = use_zone("America/New_York");
    // Clocks go back at 06:00 UTC on this day, so 05:30 at UTC-4 and 06:30 at UTC-5 both read
    // 01:30.
    EXPECT_EQ(display_time(utc("2024-11-03T05:30:00Z").seconds * 1000, zone), "2024-11-03 01:30");
    EXPECT_EQ(display_time(utc("2024-11-03T06:30:00Z").seconds * 1000, zone), "2024-11-03 01:30");
    EXPECT_EQ(display_time(utc("2024-03-10T07:00:00Z").seconds * 1000, zone), "2024-03-10 03:00");
    // One millisecond before the epoch belongs to the minute before it; division toward zero would
    // show 1970-01-01 00:00.
    EXPECT_EQ(display_time(-1, TimeZone::utc()), "1969-12-31 23:59");
}

TEST(TimeDisplay, NextRunTextShowsNoneAsDash) {
    TimeZone zone = use_zone("Europe/Berlin");
    // Zero and below stand for no next run here, although display_time shows 0 as a real date.
    EXPECT_EQ(next_run_text(0, zone), "-");
    EXPECT_EQ(next_run_text(-5, zone), "-");
    EXPECT_EQ(next_run_text(utc("2024-10-27T01:30:00Z").seconds * 1000, zone), "2024-10-27 02:30");
}

// One display for a whole listing looks the zone up only when an instant leaves the span of the one
// before: instants on both sides of each change, in and out of order, must still read right.
TEST(TimeDisplay, OneDisplayAcrossOffsetChanges) {
    TimeZone zone = use_zone("America/New_York");
    struct Case {
        const char* at;
        const char* shown;
    };
    const Case cases[] = {
        {"2024-03-10T06:59:00Z", "2024-03-10 01:59"}, {"2024-03-10T07:00:00Z", "2024-03-10 03:00"},
        {"2024-11-03T05:59:00Z", "2024-11-03 01:59"}, {"2024-11-03T06:00:00Z", "2024-11-03 01:00"},
        {"2024-03-10T06:59:59Z", "2024-03-10 01:59"}, {"2024-07-01T12:00:00Z", "2024-07-01 08:00"},
        {"2024-12-31T23:59:00Z", "2024-12-31 18:59"}, {"1969-12-31T23:59:00Z", "1969-12-31 18:59"},
        {"9999-12-31T23:59:00Z", "9999-12-31 18:59"}, {"10000-01-01T05:00:00Z", "10000-01-01 00:00"},
    };
    TimeDisplay display(zone);
    std::string text;
    std::string want;
    for (const Case& c : cases) {
        display.append(text, utc(c.at).seconds * 1000);
        text += '|';
        want += std::string(c.shown) + "|";
    }
    display.append_next_run(text, 0);
    EXPECT_EQ(text, want + "-");
}
