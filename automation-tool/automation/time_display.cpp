#include "automation/time_display.hpp"

#include <fmt/format.h>

#include <iterator>

#include "automation/civil_time.hpp"

namespace quarn::automation {
namespace {

void put_two(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void TimeDisplay::append(std::string& out, std::int64_t unix_ms) {
    std::int64_t seconds = floor_div(unix_ms, 1000);
    if (seconds < m_span.begin || seconds >= m_span.end) m_span = m_zone.span_at(seconds);
    CivilTime c = civil_at(seconds + m_span.offset, TimeZone::utc());
    if (c.year < 0 || c.year > 9999) {
        fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02} {:02}:{:02}", c.year, c.month, c.day, c.hour,
                       c.minute);
        return;
    }
    char text[] = "0000-00-00 00:00";
    put_two(text, static_cast<int>(c.year / 100));
    put_two(text + 2, static_cast<int>(c.year % 100));
    put_two(text + 5, c.month);
    put_two(text + 8, c.day);
    put_two(text + 11, c.hour);
    put_two(text + 14, c.minute);
    out.append(text, sizeof text - 1);
}

void TimeDisplay::append_next_run(std::string& out, std::int64_t unix_ms) {
    if (unix_ms > 0)
        append(out, unix_ms);
    else
        out += '-';
}

std::string display_time(std::int64_t unix_ms, const TimeZone& zone) {
    std::string text;
    TimeDisplay(zone).append(text, unix_ms);
    return text;
}

std::string next_run_text(std::int64_t unix_ms, const TimeZone& zone) {
    std::string text;
    TimeDisplay(zone).append_next_run(text, unix_ms);
    return text;
}

}  // namespace quarn::automation
