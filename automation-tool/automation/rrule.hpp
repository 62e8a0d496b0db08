// rrule.hpp — the recurrence rules automations carry, and when a rule fires next.
// A small subset of the iCalendar RRULE value: FREQ, INTERVAL, BYHOUR, BYMINUTE and plain BYDAY codes.
// Everything else is refused with a fixed text that names the offending part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation/time_zone.hpp"
#include "platform/base/result.hpp"

namespace quarn::automation {

struct rrule {
    std::string freq{};  // trimmed and upper-cased, never compared with a list here
    std::int64_t interval{1};
    std::vector<std::int64_t> byHour{};
    std::vector<std::int64_t> byMinute{};
    std::vector<int> byDay{};  // 0 Sunday .. 6 Saturday, in the order written
};

// Comma-separated integers; blanks around an item and empty items are skipped, no range is tested.
[[nodiscard]] Result<std::vector<std::int64_t>> parseIntList(std::string_view s);

// Parses a rule text; the first failing part from the left decides the error. Thread-safe.
[[nodiscard]] Result<rrule> parseRRule(std::string_view s);

// The minute walk's window in Unix seconds: from the first whole minute after `from` up to, not
// including, the same wall-clock time one year and one day later.
struct WalkWindow {
    std::int64_t start{};
    std::int64_t end{};
};
WalkWindow walk_window(const ZonedTime& from);

// The next trigger after `from`, in Unix milliseconds. DAILY and WEEKLY match the wall clock of
// `from`'s zone minute by minute over one year; HOURLY and MINUTELY add INTERVAL as an exact span.
// Thread-safe; the rule text is parsed on every call.
[[nodiscard]] Result<std::int64_t> NextRunAt(std::string_view rruleStr, const ZonedTime& from);

}  // namespace quarn::automation
