#include "automation/time_display.hpp"

#include <fmt/format.h>

#include "automation/civil_time.hpp"

namespace quarn::automation {

std::string display_time(std::int64_t unix_ms, const TimeZone& zone) {
    CivilTime c = civil_at(floor_div(unix_ms, 1000), zone);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute);
}

std::string next_run_text(std::int64_t unix_ms, const TimeZone& zone) {
    return unix_ms > 0 ? display_time(unix_ms, zone) : "-";
}

}  // namespace quarn::automation
