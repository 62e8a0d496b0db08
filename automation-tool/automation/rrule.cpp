#include "automation/rrule.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <limits>
#include <optional>
#include <iterator>
#include <utility>

#include "automation/civil_time.hpp"
#include "platform/base/quote.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::automation {
namespace {

constexpr std::array<std::pair<std::string_view, int>, 7> byDayCode{{
    {"SU", 0},
    {"MO", 1},
    {"TU", 2},
    {"WE", 3},
    {"TH", 4},
    {"FR", 5},
    {"SA", 6},
}};

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Rule texts are nearly always ASCII: theirs are trimmed and upper-cased without decoding, to the
// same result as the Unicode forms, which the others get.
std::string_view trim(std::string_view text) {
    if (!is_ascii(text)) return unicode::trim(text);
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string to_upper(std::string_view text) {
    if (!is_ascii(text)) return unicode::to_upper(text);
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Calls `visit` with every piece between separators, empty ones included ("" gives one empty piece),
// without holding them all: a list may be written with very many items. Stops at the first failure.
template <typename Visit>
Result<void> for_each_piece(std::string_view text, char separator, Visit visit) {
    for (std::size_t begin = 0;;) {
        std::size_t end = text.find(separator, begin);
        TRY(visit(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin)));
        if (end == std::string_view::npos) return {};
        begin = end + 1;
    }
}

// An optional sign and one or more decimal digits, nothing else, within the signed 64-bit range.
std::optional<std::int64_t> read_integer(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate towards the negative side, which holds one more value than the positive one.
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        int digit = c - '0';
        if (value < (min + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == min) return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<int> weekday_of(std::string_view code) {
    for (const auto& [name, number] : byDayCode)
        if (name == code) return number;
    return std::nullopt;
}

Result<std::vector<std::int64_t>> read_bounded_list(std::string_view key, std::string_view value, std::int64_t max) {
    auto list = parseIntList(value);
    if (!list) return fail(fmt::format("{}: {}", key, list.error()));
    for (std::int64_t n : *list)
        if (n < 0 || n > max) return fail(fmt::format("{} out of range: {}", key, n));
    return list;
}

}  // namespace

Result<std::vector<std::int64_t>> parseIntList(std::string_view s) {
    std::vector<std::int64_t> numbers;
    TRY(for_each_piece(s, ',', [&](std::string_view item) -> Result<void> {
        std::string_view piece = trim(item);
        if (piece.empty()) return {};
        auto n = read_integer(piece);
        if (!n) return fail("invalid integer " + quote(piece));
        numbers.push_back(*n);
        return {};
    }));
    return numbers;
}

Result<rrule> parseRRule(std::string_view s) {
    rrule rule;
    // The keys read so far, one bit each; a key of no field fails where it first stands.
    constexpr std::string_view fields[] = {"FREQ", "INTERVAL", "BYHOUR", "BYMINUTE", "BYDAY"};
    unsigned seen = 0;
    TRY(for_each_piece(s, ';', [&](std::string_view item) -> Result<void> {
        std::string_view part = trim(item);
        if (part.empty()) return {};
        std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) return fail("malformed rrule part " + quote(part));
        std::string key = to_upper(trim(part.substr(0, equals)));
        std::string_view value = trim(part.substr(equals + 1));
        auto field = std::find(std::begin(fields), std::end(fields), key);
        if (field != std::end(fields)) {
            unsigned bit = 1u << (field - std::begin(fields));
            if ((seen & bit) != 0) return fail("duplicate rrule key " + quote(key));
            seen |= bit;
        }

        if (key == "FREQ") {
            rule.freq = to_upper(value);
        } else if (key == "INTERVAL") {
            auto n = read_integer(value);
            if (!n || *n <= 0) return fail("invalid INTERVAL " + quote(value));
            rule.interval = *n;
        } else if (key == "BYHOUR") {
            rule.byHour = TRY(read_bounded_list("BYHOUR", value, 23));
        } else if (key == "BYMINUTE") {
            rule.byMinute = TRY(read_bounded_list("BYMINUTE", value, 59));
        } else if (key == "BYDAY") {
            return for_each_piece(value, ',', [&](std::string_view piece) -> Result<void> {
                std::string code = to_upper(trim(piece));
                auto day = weekday_of(code);
                if (!day) return fail("unsupported BYDAY " + quote(code) + " (numbered/offset BYDAY not supported)");
                rule.byDay.push_back(*day);
                return {};
            });
        } else {
            return fail("unsupported rrule field " + quote(key) + " (supported: FREQ,INTERVAL,BYHOUR,BYMINUTE,BYDAY)");
        }
        return {};
    }));
    if (rule.freq.empty()) return fail("rrule missing FREQ");
    return rule;
}

namespace {

constexpr std::int64_t minutes_per_week = 7 * 1440;
constexpr std::int64_t nanos_per_hour = 3'600'000'000'000;
constexpr std::int64_t nanos_per_minute = 60'000'000'000;

}  // namespace

WalkWindow walk_window(const ZonedTime& from) {
    std::int64_t start = floor_div(from.instant.seconds, 60) * 60 + 60;
    CivilTime first = civil_at(start, from.zone);
    return {start, from_wall_clock(first.year + 1, first.month, first.day + 1, first.hour, first.minute, first.second,
                                   from.zone)};
}

namespace {

// A span of INTERVAL hours or minutes must fit a signed 64-bit count of nanoseconds.
Result<std::int64_t> span_seconds(const rrule& rule, std::int64_t unit_nanos) {
    std::int64_t max = std::numeric_limits<std::int64_t>::max() / unit_nanos;
    if (rule.interval > max)
        return fail(fmt::format("INTERVAL {} too large for {} (at most {})", rule.interval, rule.freq, max));
    return rule.interval * (unit_nanos / 1'000'000'000);
}

// The minute walk over one year of wall-clock minutes. Within an offset span the local minute of
// the week moves by exactly one per UTC minute, so the first match in a span is found from the
// sorted matching minutes of the week; the result equals a step-by-step walk.
Result<std::int64_t> walk_minutes(const rrule& rule, std::string_view rruleStr, const ZonedTime& from) {
    if (rule.interval != 1)
        return fail(
            fmt::format("{} with INTERVAL>1 needs an anchor (DTSTART); not supported in this slice", rule.freq));
    const TimeZone& zone = from.zone;
    bool weekly = rule.freq == "WEEKLY";
    // Repeats in a list add nothing to the match, so the set is built from the distinct values: a rule
    // text of any length gives at most one entry per minute of the week.
    std::bitset<7> days;
    for (int day : rule.byDay) days.set(static_cast<std::size_t>(day));
    std::bitset<24> hours;
    for (std::int64_t h : rule.byHour) hours.set(static_cast<std::size_t>(h));
    if (rule.byHour.empty()) hours.set(0);
    std::bitset<60> minutes;
    for (std::int64_t m : rule.byMinute) minutes.set(static_cast<std::size_t>(m));
    if (rule.byMinute.empty()) minutes.set(0);
    std::vector<std::int64_t> matching;  // ascending by construction
    for (int day = 0; day < 7; ++day) {
        if (weekly && !days.test(static_cast<std::size_t>(day))) continue;
        for (int h = 0; h < 24; ++h) {
            if (!hours.test(static_cast<std::size_t>(h))) continue;
            for (int m = 0; m < 60; ++m)
                if (minutes.test(static_cast<std::size_t>(m))) matching.push_back(day * 1440 + h * 60 + m);
        }
    }

    auto [start, end] = walk_window(from);
    for (std::int64_t t = start; !matching.empty() && t < end;) {
        OffsetSpan span = zone.span_at(t);
        std::int64_t limit = std::min(span.end, end);
        // Minute of the local week, Sunday 00:00 being 0 (the epoch's day 0 was a Thursday).
        std::int64_t minute = floor_mod(floor_div(t + span.offset, 60) + 4 * 1440, minutes_per_week);
        auto next = std::lower_bound(matching.begin(), matching.end(), minute);
        std::int64_t ahead = next != matching.end() ? *next - minute : matching.front() + minutes_per_week - minute;
        std::int64_t hit = t + 60 * ahead;
        if (hit < limit) {
            CivilTime c = civil_at(hit, zone);
            return from_wall_clock(c.year, c.month, c.day, c.hour, c.minute, 0, zone) * 1000;
        }
        t = floor_div(limit + 59, 60) * 60;
    }
    return fail(fmt::format("no {} occurrence within 1 year for {}", rule.freq, quote(rruleStr)));
}

Result<std::int64_t> next_hourly(const rrule& rule, const ZonedTime& from) {
    std::int64_t span = TRY(span_seconds(rule, nanos_per_hour));
    std::int64_t next = from.instant.seconds + span;
    if (rule.byMinute.empty()) return floor_div(next, 60) * 60 * 1000;
    CivilTime c = civil_at(next, from.zone);
    std::int64_t candidate =
        from_wall_clock(c.year, c.month, c.day, c.hour, static_cast<int>(rule.byMinute.front()), 0, from.zone);
    // A whole second is after `from` only when it is past from's whole second.
    if (candidate <= from.instant.seconds) candidate += span;
    return candidate * 1000;
}

Result<std::int64_t> next_minutely(const rrule& rule, const ZonedTime& from) {
    std::int64_t span = TRY(span_seconds(rule, nanos_per_minute));
    return floor_div(from.instant.seconds + span, 60) * 60 * 1000;
}

}  // namespace

Result<std::int64_t> NextRunAt(std::string_view rruleStr, const ZonedTime& from) {
    rrule rule = TRY(parseRRule(rruleStr));
    if (rule.freq == "DAILY" || rule.freq == "WEEKLY") return walk_minutes(rule, rruleStr, from);
    if (rule.freq == "HOURLY") return next_hourly(rule, from);
    if (rule.freq == "MINUTELY") return next_minutely(rule, from);
    return fail("unsupported FREQ " + quote(rule.freq) + " (supported: DAILY, WEEKLY, HOURLY, MINUTELY)");
}

}  // namespace quarn::automation
