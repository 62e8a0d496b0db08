/*
 * Checks NextRunAt against fixed tables: each row gives a rule and a start in UTC, and the answer,
 * either a time or an error, is compared as text. New York, Berlin and London cover skipped and
 * repeated hours, Shanghai covers rule matching without offset changes, and UTC covers the errors
 * and limits. Further tests look at the two steps beneath, the span of the minute walk and the
 * conversion from wall clock to instant. The last one asks many threads for runs on one shared
 * zone. Where a named zone is used, use_zone comes first and its result goes into ZonedTime.
 */
#include <gtest/gtest.h>

#include <thread>

#include "automation/rrule.hpp"
#include "automation/zone_kit.hpp"
#include "platform/base/quote.hpp"

using namespace quarn::automation;
using namespace quarn::automation::testing;

namespace {

// `want` is the next run in UTC, or the whole error text.
struct Case {
    const char* name;
    const char* rule;
    // UTC text, with a fraction of a second where a row needs one. The local time has to be worked
    // out from the zone of the test.
    const char* from;
    std::string want;
};

// Time and error end up in the same string, so a row that fails when it should succeed prints its
// message in place of the time. The checks do not stop the loop, and the trace names the row,
// since every failure comes from the same line.
void run_table(const TimeZone& zone, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto next = NextRunAt(c.rule, ZonedTime{utc(c.from), zone});
        EXPECT_EQ(next ? utc_text(*next) : next.error(), c.want);
    }
}

}  // namespace

// The rows follow from two steps: a walk over local minutes that really occur, then a conversion
// of the matching wall clock back to an instant. On 10 March the local clock goes from 01:59 to
// 03:00, so 02:30 is never met and the run moves to the next day, or to the next week for a weekly
// rule.
TEST(NextRun, AmericaNewYork) {
    TimeZone zone = use_zone("America/New_York");
    // In the repeated hour the conversion picks the daylight pass, even when the walk matched in
    // the later one. From 06:45Z, which is 01:45 EST, the walk meets 01:50 EST, but 01:50 converts
    // to 05:50Z, so the result lies before the start. Hourly rules compare instead: from 05:20Z
    // one hour leads to 01:20 EST, minute 10 converts to 05:10Z, which is not after the start, and
    // another hour gives 06:10Z.
    run_table(
        zone,
        {
            // 2024-03-10: 02:00 EST becomes 03:00 EDT (07:00Z).
            {"skipped 02:30 passes the day over", "FREQ=DAILY;BYHOUR=2;BYMINUTE=30", "2024-03-10T05:10:00Z",
             "2024-03-11T06:30:00Z"},
            {"skipped 02:00 too", "FREQ=DAILY;BYHOUR=2", "2024-03-10T05:10:00Z", "2024-03-11T06:00:00Z"},
            {"03:00 right after the gap", "FREQ=DAILY;BYHOUR=3", "2024-03-10T05:10:00Z", "2024-03-10T07:00:00Z"},
            {"01:59 before the gap", "FREQ=DAILY;BYHOUR=1;BYMINUTE=59", "2024-03-10T05:10:00Z", "2024-03-10T06:59:00Z"},
            {"weekly skipped Sunday goes a week on", "FREQ=WEEKLY;BYDAY=SU;BYHOUR=2;BYMINUTE=30",
             "2024-03-09T17:00:00Z", "2024-03-17T06:30:00Z"},
            {"hourly across the gap", "FREQ=HOURLY;BYMINUTE=30", "2024-03-10T06:40:00Z", "2024-03-10T07:30:00Z"},
            {"hourly exact span across the gap", "FREQ=HOURLY", "2024-03-10T06:40:30Z", "2024-03-10T07:40:00Z"},
            {"minutely across the gap", "FREQ=MINUTELY;INTERVAL=30", "2024-03-10T06:45:10Z", "2024-03-10T07:15:00Z"},
            // 2024-11-03: 02:00 EDT becomes 01:00 EST (06:00Z); 01:00-01:59 happen twice.
            {"repeated 01:30 takes the daylight pass", "FREQ=DAILY;BYHOUR=1;BYMINUTE=30", "2024-11-03T04:10:00Z",
             "2024-11-03T05:30:00Z"},
            {"walk inside the later pass, result in the earlier", "FREQ=DAILY;BYHOUR=1;BYMINUTE=50",
             "2024-11-03T06:45:00Z", "2024-11-03T05:50:00Z"},
            {"weekly the same way", "FREQ=WEEKLY;BYDAY=SU;BYHOUR=1;BYMINUTE=50", "2024-11-03T06:40:00Z",
             "2024-11-03T05:50:00Z"},
            {"weekly repeated hour from the day before", "FREQ=WEEKLY;BYDAY=SU;BYHOUR=1;BYMINUTE=30",
             "2024-11-02T16:00:00Z", "2024-11-03T05:30:00Z"},
            {"02:00 after the repeat", "FREQ=DAILY;BYHOUR=2", "2024-11-03T05:10:00Z", "2024-11-03T07:00:00Z"},
            {"hourly candidate not after from adds the span", "FREQ=HOURLY;BYMINUTE=0", "2024-11-03T05:00:00Z",
             "2024-11-03T06:00:00Z"},
            {"hourly without minute is an exact hour", "FREQ=HOURLY", "2024-11-03T05:30:20Z", "2024-11-03T06:30:00Z"},
            {"hourly candidate in the earlier pass", "FREQ=HOURLY;BYMINUTE=10", "2024-11-03T05:20:00Z",
             "2024-11-03T06:10:00Z"},
            {"daily midnight after the repeat", "FREQ=DAILY", "2024-11-03T05:10:00Z", "2024-11-04T05:00:00Z"},
        });
}

// The same rules give the other answer for repeated times here. Wall clock 02:30 on 27 October,
// read as UTC, lies after the change at 01:00Z, so the standard offset of one hour applies and
// gives 01:30Z, the later pass. In New York the same reading falls before the change and picks the
// daylight pass.
TEST(NextRun, EuropeBerlin) {
    TimeZone zone = use_zone("Europe/Berlin");
    // The hourly row in the repeated hour therefore needs no second step: 00:40Z plus an hour is
    // 02:40 CET, minute 15 converts to 01:15Z, and that is already after the start. Without
    // BYMINUTE only the seconds are dropped, so 00:40:10.250Z plus two hours becomes 02:40:00Z.
    run_table(
        zone,
        {
            // 2024-03-31: 02:00 CET becomes 03:00 CEST (01:00Z).
            {"skipped 02:30", "FREQ=DAILY;BYHOUR=2;BYMINUTE=30", "2024-03-30T23:10:00Z", "2024-04-01T00:30:00Z"},
            {"weekly skipped", "FREQ=WEEKLY;BYDAY=SU;BYHOUR=2;BYMINUTE=0", "2024-03-30T12:00:00Z",
             "2024-04-07T00:00:00Z"},
            {"hourly over the gap", "FREQ=HOURLY;BYMINUTE=30", "2024-03-31T00:40:00Z", "2024-03-31T01:30:00Z"},
            {"minutely over the gap", "FREQ=MINUTELY;INTERVAL=15", "2024-03-31T00:50:30Z", "2024-03-31T01:05:00Z"},
            // 2024-10-27: 03:00 CEST becomes 02:00 CET (01:00Z).
            {"repeated 02:30 becomes the standard-time pass", "FREQ=DAILY;BYHOUR=2;BYMINUTE=30", "2024-10-26T22:10:00Z",
             "2024-10-27T01:30:00Z"},
            {"walk starting in the later pass", "FREQ=DAILY;BYHOUR=2;BYMINUTE=45", "2024-10-27T01:35:00Z",
             "2024-10-27T01:45:00Z"},
            {"weekly repeated", "FREQ=WEEKLY;BYDAY=SU;BYHOUR=2;BYMINUTE=30", "2024-10-26T12:00:00Z",
             "2024-10-27T01:30:00Z"},
            {"hourly candidate in the repeated hour", "FREQ=HOURLY;BYMINUTE=15", "2024-10-27T00:40:00Z",
             "2024-10-27T01:15:00Z"},
            {"hourly plain", "FREQ=HOURLY;INTERVAL=2", "2024-10-27T00:40:10.250Z", "2024-10-27T02:40:00Z"},
            {"daily 03:00 after the repeat", "FREQ=DAILY;BYHOUR=3", "2024-10-27T00:10:00Z", "2024-10-27T02:00:00Z"},
        });
}

// London's offset is zero in winter and one hour in summer, so a zero offset must not be taken to
// mean that no conversion is needed elsewhere in the year: 00:30 on 27 October is still BST and
// gives 23:30Z on the day before.
TEST(NextRun, EuropeLondon) {
    TimeZone zone = use_zone("Europe/London");
    // The minutely row shows how short the wait can be: 00:59:59.999Z plus a minute is
    // 01:00:59.999Z, and cutting it to the whole minute leaves a run one millisecond after the
    // start.
    run_table(
        zone,
        {
            // 2024-03-31: 01:00 GMT becomes 02:00 BST (01:00Z).
            {"skipped 01:30", "FREQ=DAILY;BYHOUR=1;BYMINUTE=30", "2024-03-31T00:10:00Z", "2024-04-01T00:30:00Z"},
            {"weekly skipped 01:00", "FREQ=WEEKLY;BYDAY=SU;BYHOUR=1", "2024-03-30T12:00:00Z", "2024-04-07T00:00:00Z"},
            {"02:00 right after the gap", "FREQ=DAILY;BYHOUR=2", "2024-03-31T00:10:00Z", "2024-03-31T01:00:00Z"},
            {"hourly over the gap", "FREQ=HOURLY;BYMINUTE=5", "2024-03-31T00:30:00Z", "2024-03-31T01:05:00Z"},
            // 2024-10-27: 02:00 BST becomes 01:00 GMT (01:00Z). The offset there is zero, so the wall
            // clock read as UTC is the later pass.
            {"repeated 01:30 becomes the GMT pass", "FREQ=DAILY;BYHOUR=1;BYMINUTE=30", "2024-10-26T23:10:00Z",
             "2024-10-27T01:30:00Z"},
            {"00:30 before the repeat is BST", "FREQ=DAILY;BYMINUTE=30", "2024-10-26T22:10:00Z",
             "2024-10-26T23:30:00Z"},
            {"daily midnight in summer", "FREQ=DAILY", "2024-10-26T11:00:00Z", "2024-10-26T23:00:00Z"},
            {"hourly in the repeated hour", "FREQ=HOURLY;BYMINUTE=0", "2024-10-27T00:20:00Z", "2024-10-27T01:00:00Z"},
            {"minutely", "FREQ=MINUTELY", "2024-10-27T00:59:59.999Z", "2024-10-27T01:00:00Z"},
        });
}

// With a constant offset of eight hours in these years, the rows show the rules alone. A daily or
// weekly run must come strictly after the start, so a start at exactly 09:00 local gives the next
// matching day.
TEST(NextRun, WorkedExamplesInAsiaShanghai) {
    TimeZone zone = use_zone("Asia/Shanghai");  // +08:00 all year
    // Hours and minutes combine as a full cross: 9,17 with 0,30 gives four times a day, whatever
    // order they are written in. Hourly rules add the interval before they set the minute, so from
    // 10:04:30 with minute 5 the answer is 11:05 and not 10:05. The largest hourly interval is
    // 9,223,369,200 seconds, which still fits a signed 64-bit count of nanoseconds; one hour more
    // does not.
    run_table(
        zone,
        {
            {"before nine", "FREQ=DAILY;BYHOUR=9;BYMINUTE=0", "2024-05-10T00:59:30Z", "2024-05-10T01:00:00Z"},
            {"exactly nine", "FREQ=DAILY;BYHOUR=9;BYMINUTE=0", "2024-05-10T01:00:00.000Z", "2024-05-11T01:00:00Z"},
            {"just after nine", "FREQ=DAILY;BYHOUR=9;BYMINUTE=0", "2024-05-10T01:00:00.001Z", "2024-05-11T01:00:00Z"},
            {"daily defaults to midnight", "FREQ=DAILY", "2024-05-10T05:00:00Z", "2024-05-10T16:00:00Z"},
            {"daily BYHOUR alone is minute 0", "FREQ=DAILY;BYHOUR=9", "2024-05-10T05:00:00Z", "2024-05-11T01:00:00Z"},
            {"hours and minutes combine", "FREQ=DAILY;BYHOUR=9,17;BYMINUTE=0,30", "2024-05-10T01:10:00Z",
             "2024-05-10T01:30:00Z"},
            {"written order does not matter", "FREQ=DAILY;BYHOUR=17,9;BYMINUTE=30,0", "2024-05-10T01:40:00Z",
             "2024-05-10T09:00:00Z"},
            {"daily ignores BYDAY", "FREQ=DAILY;BYDAY=MO;BYHOUR=9", "2024-05-10T02:04:30Z", "2024-05-11T01:00:00Z"},
            {"weekly Monday from Friday", "FREQ=WEEKLY;BYDAY=MO;BYHOUR=9", "2024-05-10T02:04:30Z",
             "2024-05-13T01:00:00Z"},
            {"weekly Monday at its own time", "FREQ=WEEKLY;BYDAY=MO;BYHOUR=9", "2024-05-13T01:00:00Z",
             "2024-05-20T01:00:00Z"},
            {"weekly two days", "FREQ=WEEKLY;BYDAY=MO,SA;BYHOUR=9", "2024-05-10T02:04:30Z", "2024-05-11T01:00:00Z"},
            {"interval 1 written out", "FREQ=DAILY;INTERVAL=1;BYHOUR=9", "2024-05-10T02:04:30Z",
             "2024-05-11T01:00:00Z"},
            {"lower case served", "freq=daily;byhour=9", "2024-05-10T02:04:30Z", "2024-05-11T01:00:00Z"},
            {"new year midnight", "FREQ=DAILY", "2024-12-31T15:59:59.999Z", "2024-12-31T16:00:00Z"},
            {"leap day", "FREQ=WEEKLY;BYDAY=TH;BYHOUR=8", "2024-02-27T00:00:00Z", "2024-02-29T00:00:00Z"},
            // From 10:04:30 local.
            {"hourly minute 5 falls in the next hour", "FREQ=HOURLY;BYMINUTE=5", "2024-05-10T02:04:30Z",
             "2024-05-10T03:05:00Z"},
            {"hourly interval 2 minute 45", "FREQ=HOURLY;INTERVAL=2;BYMINUTE=45", "2024-05-10T02:04:30Z",
             "2024-05-10T04:45:00Z"},
            {"hourly interval 24 minute 0", "FREQ=HOURLY;INTERVAL=24;BYMINUTE=0", "2024-05-10T02:04:30Z",
             "2024-05-11T02:00:00Z"},
            {"hourly interval 3", "FREQ=HOURLY;INTERVAL=3", "2024-05-10T02:04:30Z", "2024-05-10T05:04:00Z"},
            {"hourly uses the first minute only", "FREQ=HOURLY;BYMINUTE=50,10", "2024-05-10T02:04:30Z",
             "2024-05-10T03:50:00Z"},
            {"hourly ignores BYHOUR", "FREQ=HOURLY;BYHOUR=9", "2024-05-10T02:04:30Z", "2024-05-10T03:04:00Z"},
            {"minutely interval 15", "FREQ=MINUTELY;INTERVAL=15", "2024-05-10T02:04:30Z", "2024-05-10T02:19:00Z"},
            {"minutely ignores the lists", "FREQ=MINUTELY;BYHOUR=3;BYMINUTE=7", "2024-05-10T02:04:30Z",
             "2024-05-10T02:05:00Z"},
            {"hourly largest interval", "FREQ=HOURLY;INTERVAL=2562047", "1970-01-01T00:00:00Z", "2262-04-11T23:00:00Z"},
        });
}

// Pins the order of the checks as well as their wording. YEARLY with an interval is refused for
// its frequency, and WEEKLY with an interval but no BYDAY is refused for the interval, before a
// walk that could not match. Only a rule that passes all of this can end with "no occurrence".
TEST(NextRun, ErrorsInUtc) {
    TimeZone zone = use_zone("UTC");
    // The rule with the tab holds a real tab character, while the raw string expected for it holds
    // a backslash and a t, because messages quote the rule with escapes. "DAILY=X" shows that just
    // the first equals sign splits name from value. In the last row the start is before 1970 and
    // its minute 23:59 has already begun, so rounding down and adding one minute leads to midnight
    // and the run comes a day later.
    run_table(
        zone,
        {
            {"weekly without BYDAY never matches", "FREQ=WEEKLY;BYHOUR=9", "2024-05-10T10:04:30Z",
             R"(no WEEKLY occurrence within 1 year for "FREQ=WEEKLY;BYHOUR=9")"},
            {"the rule text as passed", " freq=weekly ;\tbyhour=9 ", "2024-02-29T10:00:30Z",
             R"(no WEEKLY occurrence within 1 year for " freq=weekly ;\tbyhour=9 ")"},
            {"daily interval", "FREQ=DAILY;INTERVAL=2", "2024-05-10T10:04:30Z",
             "DAILY with INTERVAL>1 needs an anchor (DTSTART); not supported in this slice"},
            {"weekly interval before the walk", "FREQ=WEEKLY;INTERVAL=3", "2024-05-10T10:04:30Z",
             "WEEKLY with INTERVAL>1 needs an anchor (DTSTART); not supported in this slice"},
            {"monthly", "FREQ=MONTHLY", "2024-05-10T10:04:30Z",
             R"(unsupported FREQ "MONTHLY" (supported: DAILY, WEEKLY, HOURLY, MINUTELY))"},
            {"frequency checked before interval", "FREQ=YEARLY;INTERVAL=2", "2024-05-10T10:04:30Z",
             R"(unsupported FREQ "YEARLY" (supported: DAILY, WEEKLY, HOURLY, MINUTELY))"},
            {"odd frequency quoted", "FREQ=DAILY=X", "2024-05-10T10:04:30Z",
             R"(unsupported FREQ "DAILY=X" (supported: DAILY, WEEKLY, HOURLY, MINUTELY))"},
            {"parse error unchanged", "FREQ=DAILY;BYHOUR=24", "2024-05-10T10:04:30Z", "BYHOUR out of range: 24"},
            {"hourly span beyond 64-bit nanoseconds", "FREQ=HOURLY;INTERVAL=2562048", "2024-05-10T10:04:30Z",
             "INTERVAL 2562048 too large for HOURLY (at most 2562047)"},
            {"minutely span beyond 64-bit nanoseconds", "FREQ=MINUTELY;INTERVAL=153722868", "2024-05-10T10:04:30Z",
             "INTERVAL 153722868 too large for MINUTELY (at most 153722867)"},
            {"minutely largest interval", "FREQ=MINUTELY;INTERVAL=153722867", "2024-05-10T10:04:30Z",
             "2316-08-20T09:51:00Z"},
            {"daily in UTC", "FREQ=DAILY;BYHOUR=9;BYMINUTE=0", "2024-05-10T08:59:30Z", "2024-05-10T09:00:00Z"},
            {"before the epoch", "FREQ=DAILY;BYHOUR=23;BYMINUTE=59", "1969-12-31T23:59:00.5Z", "1970-01-01T23:59:00Z"},
        });
}

// The zone is left out of the braces, so its default applies, and 09:00 has to mean 09:00 UTC and
// not the local zone of the process.
TEST(NextRun, WithoutZoneReadsUtc) {
    auto next = NextRunAt("FREQ=DAILY;BYHOUR=9", ZonedTime{utc("2024-05-10T08:59:30Z")});
    ASSERT_TRUE(next);
    EXPECT_EQ(utc_text(*next), "2024-05-10T09:00:00Z");
}

// Repeated list items change nothing: a rule that says one hour or minute thousands of times gives the
// next run of the rule that says it once, and errors still quote the rule text whole.
TEST(NextRun, RepeatedItemsMatchLikeOne) {
    // The item brings its own comma, so a list built from "1," ends with an empty item. The
    // expected times show that it is skipped: read as 0, it would move the Monday run from 01:00
    // to midnight.
    auto repeated = [](const char* item, int times) {
        std::string list;
        for (int i = 0; i < times; ++i) list += item;
        return list;
    };
    const ZonedTime from{utc("2024-05-10T10:04:30Z"), TimeZone::utc()};  // a Friday
    // One repetition is the baseline, and the larger counts must give the same times. In the mixed
    // lists the deciding value comes last: minute 15 after all the 30s, and hour 7 after all the
    // 23s, which makes Saturday 07:59 earlier than 23:59.
    for (int times : {1, 2000, 20000}) {
        SCOPED_TRACE(times);
        struct Case {
            std::string rule;
            const char* want;
        };
        const Case cases[] = {
            {"FREQ=WEEKLY;BYDAY=MO;BYHOUR=" + repeated("1,", times), "2024-05-13T01:00:00Z"},
            {"FREQ=DAILY;BYHOUR=9;BYMINUTE=" + repeated("30,", times) + "15", "2024-05-11T09:15:00Z"},
            {"FREQ=WEEKLY;BYDAY=" + repeated("SA,", times) + "SA;BYHOUR=" + repeated("23,", times) +
                 "7;BYMINUTE=" + repeated("59,", times),
             "2024-05-11T07:59:00Z"},
        };
        for (const Case& c : cases) {
            auto next = NextRunAt(c.rule, from);
            EXPECT_EQ(next ? utc_text(*next) : next.error(), c.want);
        }
        // Without BYDAY no minute matches, so the walk uses up its whole window of 527,040
        // minutes. Comparing each of them with 20,000 entries would take over ten billion steps,
        // so repeats must not add to the cost of a minute.
        std::string never = "FREQ=WEEKLY;BYHOUR=" + repeated("5,", times);
        EXPECT_EQ(NextRunAt(never, from).error(), "no WEEKLY occurrence within 1 year for " + quarn::quote(never));
    }
}

// The window starts at the first whole minute after the start, and its end is a local calendar
// date one year and one day later, not a fixed length. From 10 May 2024 that is 366 days, or
// 527,040 minutes. From 29 February the missing date in 2025 carries to 1 March and the extra day
// makes it 2 March, so 367 days and 528,480 minutes.
TEST(NextRun, WindowSpansOneYearAndADay) {
    struct Case {
        const char* zone;
        const char* from;
        const char* start;
        const char* end;
        std::int64_t steps;
    };
    const Case cases[] = {
        {"UTC", "2024-05-10T10:04:30Z", "2024-05-10T10:05:00Z", "2025-05-11T10:05:00Z", 527040},
        {"UTC", "2024-02-29T10:00:30Z", "2024-02-29T10:01:00Z", "2025-03-02T10:01:00Z", 528480},
        {"UTC", "2024-12-31T10:00:30Z", "2024-12-31T10:01:00Z", "2026-01-01T10:01:00Z", 527040},
        // From daylight time into standard time: one hour more.
        {"America/New_York", "2024-11-01T14:04:30Z", "2024-11-01T14:05:00Z", "2025-11-02T15:05:00Z", 527100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.from);
        TimeZone zone = use_zone(c.zone);
        WalkWindow window = walk_window(ZonedTime{utc(c.from), zone});
        // The window holds seconds while utc_text takes milliseconds, hence the factor.
        EXPECT_EQ(utc_text(window.start * 1000), c.start);
        EXPECT_EQ(utc_text(window.end * 1000), c.end);
        EXPECT_EQ((window.end - window.start) / 60, c.steps);
    }
}

// Tests the conversion directly, including times the local clock never shows. A skipped time still
// gets an instant: 02:30 in New York becomes 06:30Z, which is 01:30 EST, and 02:30 in Berlin
// becomes 01:30Z, which is 03:30 CEST. For a repeated time the zone decides which pass is taken,
// and callers have to live with either.
TEST(WallClock, SkippedAndRepeatedTimes) {
    struct Case {
        const char* zone;
        int y, mo, d, h, mi;
        const char* want;
    };
    const Case cases[] = {
        {"America/New_York", 2024, 3, 10, 2, 30, "2024-03-10T06:30:00Z"},  // skipped: standard time
        {"America/New_York", 2024, 11, 3, 1, 30, "2024-11-03T05:30:00Z"},  // repeated: earlier pass
        {"Europe/Berlin", 2024, 3, 31, 2, 30, "2024-03-31T01:30:00Z"},     // skipped: summer time
        {"Europe/Berlin", 2024, 10, 27, 2, 30, "2024-10-27T01:30:00Z"},    // repeated: later pass
        {"Europe/London", 2024, 3, 31, 1, 30, "2024-03-31T01:30:00Z"},
        {"Europe/London", 2024, 10, 27, 1, 30, "2024-10-27T01:30:00Z"},
        {"Asia/Shanghai", 2024, 5, 13, 9, 0, "2024-05-13T01:00:00Z"},
        {"UTC", 2024, 2, 30, 0, 0, "2024-03-01T00:00:00Z"},  // a day past the month carries
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        TimeZone zone = use_zone(c.zone);
        EXPECT_EQ(utc_text(from_wall_clock(c.y, c.mo, c.d, c.h, c.mi, 0, zone) * 1000), c.want);
    }
}

// Eight threads ask one zone object the same 96 questions, and each answer must equal the one
// worked out beforehand on a single thread. The starts are half an hour apart from 22:00Z on 26
// October 2024, so the two days they cover include Berlin's change at 01:00Z.
TEST(NextRun, ThreadsShareOneZone) {
    TimeZone zone = use_zone("Europe/Berlin");
    const char* rules[] = {"FREQ=DAILY;BYHOUR=2;BYMINUTE=30", "FREQ=WEEKLY;BYDAY=SU;BYHOUR=2",
                           "FREQ=HOURLY;BYMINUTE=15"};
    std::vector<std::int64_t> want;
    // A second zone object for the expected values. Computing them on the shared one would fill
    // whatever it caches before the threads start, and the threads would then only read. It loads
    // the local zone, so it has to come after use_zone.
    TimeZone alone = TimeZone::load_local();
    for (int i = 0; i < 96; ++i)
        want.push_back(NextRunAt(rules[i % 3], ZonedTime{Instant{1729980000 + i * 1800}, alone}).value());

    std::vector<std::thread> threads;
    // The outer vector gets its full size up front and is not resized afterwards, so each thread
    // can append to its own inner vector without a lock.
    std::vector<std::vector<std::int64_t>> got(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 96; ++i) {
                // Each thread starts 11 questions further on and wraps around at 96, so the
                // threads ask about different times at the same moment instead of moving in step.
                int k = (i + t * 11) % 96;
                got[t].push_back(NextRunAt(rules[k % 3], ZonedTime{Instant{1729980000 + k * 1800}, zone}).value());
            }
        });
    // All threads must be finished before their vectors are read.
    for (auto& thread : threads) thread.join();
    // Answers are stored in the order asked, so the shift has to be applied again to find the
    // matching expectation: for thread 2, answer 90 belongs to question 112 % 96 = 16.
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 96; ++i) EXPECT_EQ(got[t][i], want[(i + t * 11) % 96]);
}
