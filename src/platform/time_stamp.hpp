// time_stamp.hpp — the wall clock as an RFC 3339 UTC text to the second.
#pragma once

#include <cstdint>
#include <string>

namespace quarn::shell {

// Such as "2026-03-04T05:06:07Z"; a clock before 1970 reads as the epoch.
std::string now_rfc3339();

// The same form for a number of seconds since 1970-01-01T00:00:00Z (negative counts as 0).
std::string rfc3339_from_unix_seconds(std::int64_t seconds);

}  // namespace quarn::shell
