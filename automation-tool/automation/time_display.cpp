#include "automation/time_display.hpp"

#include <fmt/format.h>

#include <cstring>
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
    std::int64_t local = seconds + m_span.offset;
    std::int64_t day_start = floor_div(local, 86400) * 86400;
    if (day_start != m_day_start) {
        CivilTime c = civil_at(local, TimeZone::utc());
        if (c.year < 0 || c.year > 9999) {
            fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02} {:02}:{:02}", c.year, c.month, c.day, c.hour,
                           c.minute);
            return;
        }
        m_day_start = day_start;
        std::memcpy(m_date, "0000-00-00 ", sizeof m_date);
        put_two(m_date, static_cast<int>(c.year / 100));
        put_two(m_date + 2, static_cast<int>(c.year % 100));
        put_two(m_date + 5, c.month);
        put_two(m_date + 8, c.day);
    }
    int of_day = static_cast<int>(local - day_start);
    char text[16];
    std::memcpy(text, m_date, 11);
    put_two(text + 11, of_day / 3600);
    text[13] = ':';
    put_two(text + 14, of_day / 60 % 60);
    out.append(text, sizeof text);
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
