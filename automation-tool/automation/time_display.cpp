#include "automation/time_display.hpp"

#include <fmt/format.h>

#include <iterator>

#include "automation/civil_time.hpp"

namespace quarn::automation {
namespace {

void append_two(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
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
    append_two(out, static_cast<int>(c.year / 100));
    append_two(out, static_cast<int>(c.year % 100));
    out += '-';
    append_two(out, c.month);
    out += '-';
    append_two(out, c.day);
    out += ' ';
    append_two(out, c.hour);
    out += ':';
    append_two(out, c.minute);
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
