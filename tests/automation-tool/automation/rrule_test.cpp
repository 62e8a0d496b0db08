/*
 * Pins down the recurrence rule subset that parseRRule accepts, and the exact error texts it gives
 * for the rest. Accepted rules go through expect_rule, which compares the parsed fields with a
 * Parsed value; refused ones are rows of text and message. The texts matter beyond the parser,
 * because Create and Update hand them on behind "compute next_run_at: ". The parser judges each
 * part by itself: whether a rule makes sense as a schedule is not decided here. parseIntList,
 * which reads comma-separated integers, is tested alone at the end.
 */
#include "automation/rrule.hpp"

#include <gtest/gtest.h>

using namespace quarn::automation;

namespace {

// The defaults are those of a rule that gives only FREQ, so each expectation names just what
// differs. Designated initialisers must follow the order in which the fields are declared.
struct Parsed {
    std::string freq;
    std::int64_t interval = 1;
    std::vector<std::int64_t> hours{}, minutes{};
    // Days count from Sunday as 0 to Saturday as 6.
    std::vector<int> days{};
};

// A failed ASSERT leaves only this helper, so the rules after it are still tried. The trace names
// the rule, since all of them report the same lines.
void expect_rule(std::string_view text, const Parsed& want) {
    SCOPED_TRACE(std::string(text));
    auto rule = parseRRule(text);
    ASSERT_TRUE(rule) << rule.error();
    EXPECT_EQ(rule->freq, want.freq);
    EXPECT_EQ(rule->interval, want.interval);
    EXPECT_EQ(rule->byHour, want.hours);
    EXPECT_EQ(rule->byMinute, want.minutes);
    EXPECT_EQ(rule->byDay, want.days);
}

}  // namespace

TEST(ParseRRule, AcceptsTheSubset) {
    expect_rule("FREQ=DAILY;BYHOUR=9;BYMINUTE=0", {.freq = "DAILY", .hours = {9}, .minutes = {0}});
    // Blanks around keys, values and items are dropped, letters are upper-cased, and the empty
    // part after the last semicolon is ignored.
    expect_rule(" freq = daily ; byhour = 9 , 17 ; ", {.freq = "DAILY", .hours = {9, 17}});
    // Days stay in the order written, duplicates included: nothing is sorted or merged.
    expect_rule("FREQ=WEEKLY;BYDAY=fr, mo,MO", {.freq = "WEEKLY", .days = {5, 1, 1}});
    expect_rule("FREQ=WEEKLY;BYDAY=SU,MO,TU,WE,TH,FR,SA", {.freq = "WEEKLY", .days = {0, 1, 2, 3, 4, 5, 6}});
    // Empty items are skipped in number lists. BYDAY is stricter: a trailing comma there is
    // refused.
    expect_rule("FREQ=DAILY;BYHOUR=9,,17,", {.freq = "DAILY", .hours = {9, 17}});
    expect_rule("FREQ=DAILY;BYHOUR=", {.freq = "DAILY"});
    // A plus sign and leading zeros are allowed, and 023 is decimal 23, not octal.
    expect_rule("FREQ=DAILY;BYHOUR=+9,023", {.freq = "DAILY", .hours = {9, 23}});
    // Minus zero is read as 0 and so passes the range check.
    expect_rule("FREQ=DAILY;BYMINUTE=-0,59,59", {.freq = "DAILY", .minutes = {0, 59, 59}});
    expect_rule("FREQ=DAILY;INTERVAL=+3", {.freq = "DAILY", .interval = 3});
    expect_rule("FREQ=DAILY;INTERVAL=007", {.freq = "DAILY", .interval = 7});
    // The largest 64-bit value is still accepted; one more is an invalid INTERVAL.
    expect_rule("FREQ=HOURLY;INTERVAL=9223372036854775807", {.freq = "HOURLY", .interval = INT64_MAX});
    // The value of FREQ is not checked against a list of known names.
    expect_rule("FREQ=YEARLY", {.freq = "YEARLY"});
    // A part is split at its first equals sign, so the second one belongs to the value.
    expect_rule("FREQ=DAILY=X", {.freq = "DAILY=X"});
    // Fields are not checked against each other: BYDAY is kept although the frequency is DAILY.
    expect_rule("FREQ=DAILY;BYDAY=MO", {.freq = "DAILY", .days = {1}});
    expect_rule("FREQ=HOURLY;INTERVAL=2;BYHOUR=9", {.freq = "HOURLY", .interval = 2, .hours = {9}});
    expect_rule(";;FREQ=DAILY;;", {.freq = "DAILY"});
    // Unicode white space around parts, keys, values and items; simple upper-case mapping.
    expect_rule("\u3000FREQ\u00A0=\u2003weekly\u3000;BYDAY=\u3000tu\u2028", {.freq = "WEEKLY", .days = {2}});
    // The sharp s has no single upper-case character in the simple mapping and stays as it is; it
    // does not become SS.
    expect_rule("FREQ=stra\u00DFe", {.freq = "STRA\u00DFE"});
    // The digraph has a single upper-case form, U+01C4, which shows that mapping is not limited to
    // ASCII.
    expect_rule("FREQ=\u01C6aily", {.freq = "\u01C4AILY"});
    // ASCII white space is tab to carriage return and the space; the file separators are none.
    expect_rule("\v\fFREQ=daily\r\n;\tBYHOUR = 9 ", {.freq = "DAILY", .hours = {9}});
    // The byte 0x1C is not trimmed and stays in the value.
    expect_rule("FREQ=daily\x1c", {.freq = "DAILY\x1c"});
}

TEST(ParseRRule, RefusesWithExactTexts) {
    struct Case {
        std::string text, error;
    };
    // Keys are upper-cased before they are compared, so freq and FREQ are duplicates, and a key
    // counts as seen even when its value was empty. Field and day errors quote the upper-cased
    // text; malformed parts are quoted as written, after trimming. That is why a lone \xff turns
    // into U+FFFD as a key but shows as an escape in a malformed part. The smallest 64-bit integer
    // can be read, so it fails on range, while one less is an invalid integer.
    const Case cases[] = {
        {"FREQ=WEEKLY;BYDAY=MO,", R"(unsupported BYDAY "" (numbered/offset BYDAY not supported))"},
        {"FREQ=WEEKLY;BYDAY=MO,1TU", R"(unsupported BYDAY "1TU" (numbered/offset BYDAY not supported))"},
        {"FREQ=WEEKLY;BYDAY=-1FR", R"(unsupported BYDAY "-1FR" (numbered/offset BYDAY not supported))"},
        {"FREQ=WEEKLY;BYDAY= mon ", R"(unsupported BYDAY "MON" (numbered/offset BYDAY not supported))"},
        {"FREQ=WEEKLY;BYDAY=", R"(unsupported BYDAY "" (numbered/offset BYDAY not supported))"},
        {"FREQ=DAILY;FREQ=DAILY", R"(duplicate rrule key "FREQ")"},
        {"freq=daily;FREQ=WEEKLY", R"(duplicate rrule key "FREQ")"},
        {"FREQ=;FREQ=DAILY", R"(duplicate rrule key "FREQ")"},
        {"FREQ=DAILY;BYHOUR=;byhour=9", R"(duplicate rrule key "BYHOUR")"},
        {"FREQ=DAILY;BYHOUR=24", "BYHOUR out of range: 24"},
        {"FREQ=DAILY;BYHOUR=-1", "BYHOUR out of range: -1"},
        {"FREQ=DAILY;BYHOUR=9,30,-4", "BYHOUR out of range: 30"},
        {"FREQ=DAILY;BYMINUTE=60", "BYMINUTE out of range: 60"},
        {"FREQ=DAILY;BYHOUR=25,x", R"(BYHOUR: invalid integer "x")"},
        {"FREQ=DAILY;BYHOUR=1 2", R"(BYHOUR: invalid integer "1 2")"},
        {"FREQ=DAILY;BYHOUR=0x9", R"(BYHOUR: invalid integer "0x9")"},
        {"FREQ=DAILY;BYHOUR=1_0", R"(BYHOUR: invalid integer "1_0")"},
        {"FREQ=DAILY;BYHOUR=+", R"(BYHOUR: invalid integer "+")"},
        {"FREQ=DAILY;BYHOUR=9h", R"(BYHOUR: invalid integer "9h")"},
        {"FREQ=DAILY;BYHOUR=\uFF19", "BYHOUR: invalid integer \"\uFF19\""},  // full-width digit
        {"FREQ=DAILY;BYMINUTE=5,9223372036854775808", R"(BYMINUTE: invalid integer "9223372036854775808")"},
        {"FREQ=DAILY;BYMINUTE=-9223372036854775809", R"(BYMINUTE: invalid integer "-9223372036854775809")"},
        {"FREQ=DAILY;BYMINUTE=-9223372036854775808", "BYMINUTE out of range: -9223372036854775808"},
        {"FREQ=DAILY;INTERVAL=0", R"(invalid INTERVAL "0")"},
        {"FREQ=DAILY;INTERVAL=-2", R"(invalid INTERVAL "-2")"},
        {"FREQ=DAILY;INTERVAL=", R"(invalid INTERVAL "")"},
        {"FREQ=DAILY;INTERVAL= 2.5 ", R"(invalid INTERVAL "2.5")"},
        {"FREQ=DAILY;INTERVAL=9223372036854775808", R"(invalid INTERVAL "9223372036854775808")"},
        {"FREQ=DAILY;INTERVAL=2,3", R"(invalid INTERVAL "2,3")"},
        {"FREQ=DAILY;COUNT=5", R"(unsupported rrule field "COUNT" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY))"},
        {"FREQ=DAILY;dtstart=20240101",
         R"(unsupported rrule field "DTSTART" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY))"},
        {"FREQ=DAILY;until=x", R"(unsupported rrule field "UNTIL" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY))"},
        {"FREQ=DAILY;WKST=MO", R"(unsupported rrule field "WKST" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY))"},
        {"FREQ=DAILY;ByMonth=1",
         R"(unsupported rrule field "BYMONTH" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY))"},
        {"FREQ=DAILY;=5", R"(unsupported rrule field "" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY))"},
        {"RRULE:FREQ=DAILY",
         R"(unsupported rrule field "RRULE:FREQ" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY))"},
        {"FREQ=DAILY;BYHOUR", R"(malformed rrule part "BYHOUR")"},
        {"FREQ=DAILY; by hour \t", R"(malformed rrule part "by hour")"},
        {"", "rrule missing FREQ"},
        {";;", "rrule missing FREQ"},
        {" ; \u3000 ;", "rrule missing FREQ"},
        {"FREQ=", "rrule missing FREQ"},
        {"FREQ=\u3000", "rrule missing FREQ"},
        {"BYHOUR=9", "rrule missing FREQ"},
        {"BYHOUR=9;INTERVAL=0", R"(invalid INTERVAL "0")"},
        {"FREQ=DAILY;X=1;INTERVAL=0",
         R"(unsupported rrule field "X" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY))"},
        // Upper-casing and quoting of keys and values outside ASCII.
        {"FREQ=DAILY;stra\u00DFe=1",
         "unsupported rrule field \"STRA\u00DFE\" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY)"},
        {"FREQ=DAILY;\u01C6=1", "unsupported rrule field \"\u01C4\" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY)"},
        {"FREQ=WEEKLY;BYDAY=\u01C6", "unsupported BYDAY \"\u01C4\" (numbered/offset BYDAY not supported)"},
        {"FREQ=DAILY;a\tb", R"(malformed rrule part "a\tb")"},
        {"FREQ=DAILY;\"x\\", R"(malformed rrule part "\"x\\")"},
        {"FREQ=DAILY;x\xffy", R"(malformed rrule part "x\xffy")"},
        {"FREQ=DAILY;\xff=1",
         "unsupported rrule field \"\xEF\xBF\xBD\" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY)"},
        {"FREQ=DAILY;x\u00A0y", R"(malformed rrule part "x\u00a0y")"},
        {"FREQ=DAILY;INTERVAL=\u200B1", R"(invalid INTERVAL "\u200b1")"},
        // The first failing part decides; within BYHOUR every item is read before ranges are tested.
        {"FREQ=DAILY;BYHOUR=99;BYMINUTE=x", "BYHOUR out of range: 99"},
        {"COUNT=1;FREQ=DAILY;FREQ=DAILY",
         R"(unsupported rrule field "COUNT" (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY))"},
        {"FREQ=DAILY;BYHOUR;COUNT=1", R"(malformed rrule part "BYHOUR")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto rule = parseRRule(c.text);
        // Stops at the first rule that is wrongly accepted, because error() may only be read from
        // a failed result.
        ASSERT_FALSE(rule);
        EXPECT_EQ(rule.error(), c.error);
    }
}

TEST(ParseIntList, SkipsEmptyPiecesAndKeepsOrder) {
    // The empty and blank pieces drop out, +07 becomes 7, and the second 3 stays. The -1 passes
    // because ranges are checked by parseRRule, not here.
    auto list = parseIntList(" 3, ,\t-1,,+07 ,3,");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::int64_t>{3, -1, 7, 3}));
    EXPECT_EQ(parseIntList("").value(), std::vector<std::int64_t>{});
    EXPECT_EQ(parseIntList(" , ").value(), std::vector<std::int64_t>{});
    // Blanks are trimmed around an item but not inside it. The message has no field name yet; in
    // parseRRule's errors it follows "BYHOUR: " or "BYMINUTE: ".
    EXPECT_EQ(parseIntList("1,- 2").error(), R"(invalid integer "- 2")");
    EXPECT_EQ(parseIntList("1,\n").value(), std::vector<std::int64_t>{1});
}
