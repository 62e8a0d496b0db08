#include "automation/time_display.hpp"

#include <gtest/gtest.h>

#include "automation/zone_kit.hpp"

using namespace quarn::automation;
using namespace quarn::automation::testing;

TEST(TimeDisplay, LocalWallClockToTheMinute) {
    TimeZone zone = use_zone("Asia/Shanghai");
    std::int64_t ms = utc("2024-05-13T01:05:59.999Z").seconds * 1000 + 999;
    EXPECT_EQ(display_time(ms, zone), "2024-05-13 09:05");
    EXPECT_EQ(display_time(ms, TimeZone::utc()), "2024-05-13 01:05");
    EXPECT_EQ(display_time(utc("2024-12-31T16:00:00Z").seconds * 1000, zone), "2025-01-01 00:00");
    EXPECT_EQ(display_time(0, zone), "1970-01-01 08:00");
}

TEST(TimeDisplay, FollowsTheZoneAcrossDaylightSaving) {
    TimeZone zone = use_zone("America/New_York");
    EXPECT_EQ(display_time(utc("2024-11-03T05:30:00Z").seconds * 1000, zone), "2024-11-03 01:30");
    EXPECT_EQ(display_time(utc("2024-11-03T06:30:00Z").seconds * 1000, zone), "2024-11-03 01:30");
    EXPECT_EQ(display_time(utc("2024-03-10T07:00:00Z").seconds * 1000, zone), "2024-03-10 03:00");
    EXPECT_EQ(display_time(-1, TimeZone::utc()), "1969-12-31 23:59");
}

TEST(TimeDisplay, NextRunTextShowsNoneAsDash) {
    TimeZone zone = use_zone("Europe/Berlin");
    EXPECT_EQ(next_run_text(0, zone), "-");
    EXPECT_EQ(next_run_text(-5, zone), "-");
    EXPECT_EQ(next_run_text(utc("2024-10-27T01:30:00Z").seconds * 1000, zone), "2024-10-27 02:30");
}
