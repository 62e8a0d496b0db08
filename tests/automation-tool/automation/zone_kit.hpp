// zone_kit.hpp — time zones and UTC instants for the next-run tables.
// Each test runs in its own process, so a test may set TZ for itself before any thread starts.
#pragma once

#include <fmt/format.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "automation/civil_time.hpp"
#include "automation/time_zone.hpp"

namespace quarn::automation::testing {

inline TimeZone use_zone(const char* name) {
    ::setenv("TZ", name, 1);
    return TimeZone::load_local();
}

// "2024-03-10T05:10:00Z", optionally with a fraction: "2024-03-10T05:10:00.5Z".
inline Instant utc(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &used);
    std::int32_t nanos = 0;
    if (text[static_cast<std::size_t>(used)] == '.') {
        std::string digits = text.substr(static_cast<std::size_t>(used) + 1, text.find('Z') - used - 1);
        digits.resize(9, '0');
        nanos = std::stoi(digits);
    }
    return {days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s, nanos};
}

inline std::string utc_text(std::int64_t unix_ms) {
    Instant at = Instant::from_unix_ms(unix_ms);
    CivilTime c = civil_at(at.seconds, TimeZone::utc());
    std::string text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute, c.second);
    if (at.nanos != 0) text += fmt::format(".{:03}", at.nanos / 1'000'000);
    return text + "Z";
}

}  // namespace quarn::automation::testing
