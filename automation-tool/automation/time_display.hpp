// time_display.hpp — how the tool shows an instant to its user: local wall clock to the minute.
#pragma once

#include <cstdint>
#include <string>

#include "automation/time_zone.hpp"

namespace quarn::automation {

// "2024-05-13 09:05" in `zone` (callers pass TimeZone::local()); seconds are cut off, not rounded.
std::string display_time(std::int64_t unix_ms, const TimeZone& zone);

// display_time of a next run above 0; "-" when there is none (0 or below).
std::string next_run_text(std::int64_t unix_ms, const TimeZone& zone);

}  // namespace quarn::automation
