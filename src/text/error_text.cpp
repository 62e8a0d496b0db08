/*
 * Pulls an HTTP status out of free error text and a request or response identifier out of a JSON
 * error. The status search lowercases the text once, tries the digits after known markers, and
 * only then a status at the start of the text.
 */
#include "text/error_text.hpp"

#include "text/scan.hpp"

#include <array>

#include "platform/base/ascii.hpp"

namespace quarn::history {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The digit run as a 16-bit number, none when it does not fit.
std::optional<std::uint16_t> parse_u16(std::string_view digits) {
    // Checking after each digit keeps the value below 655,360, so 32 bits cannot overflow however
    // long the run is. Leading zeros do no harm: "0502" gives 502.
    std::uint32_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool is_status(std::uint16_t value) {
    return value >= 100 && value <= 599;
}

std::string_view trim_start(std::string_view text) {
    return text.substr(scan::skip_white_space(text, 0));
}

// Reads the first digit run after each marker, however far away it is. In "status code: 7, status
// code: 503" the 7 is no status, so the second marker is tried and gives 503.
std::optional<std::uint16_t> status_after_marker(std::string_view text, std::string_view marker) {
    // Every occurrence whose end lies at or before an already examined digit run would read that same
    // run again, so each run is judged once and the scan stays linear.
    std::size_t examined_run = std::string_view::npos;
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + marker.size())) {
        std::size_t from = at + marker.size();
        if (examined_run != std::string_view::npos && from <= examined_run) continue;
        std::size_t run = from;
        while (run < text.size() && !is_digit(text[run])) ++run;
        // With no digit after this marker there is none after a later one either.
        if (run == text.size()) return std::nullopt;
        std::size_t end = run;
        while (end < text.size() && is_digit(text[end])) ++end;
        if (auto value = parse_u16(text.substr(run, end - run)); value && is_status(*value)) return value;
        examined_run = run;
    }
    return std::nullopt;
}

// Expects lowercase text, since the prefixes are matched as written. At most one prefix is
// removed, and exactly three digits must follow: "error: 502 bad gateway" gives 502, "5021" gives
// none.
std::optional<std::uint16_t> bare_status_line(std::string_view text) {
    text = trim_start(text);
    bool prefixed = false;
    for (std::string_view prefix : {std::string_view("error:"), std::string_view("error "),
                                    std::string_view("http error:"), std::string_view("status:")}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            prefixed = true;
            break;
        }
    }
    if (prefixed) text = trim_start(text);
    std::size_t digits = 0;
    while (digits < text.size() && is_digit(text[digits])) ++digits;
    if (digits != 3) return std::nullopt;
    auto value = parse_u16(text.substr(0, 3));
    if (!value || !is_status(*value)) return std::nullopt;
    return value;
}

bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '.' || c == '_' || c == ':' ||
           c == '-';
}

std::optional<std::string> identifier_member(const json::Map& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    std::string text;
    if (it->is_string()) {
        text = it->get<std::string>();
    } else if (it->is_number_unsigned()) {
        // Unsigned numbers are handled first because is_number_integer holds for them too, and one
        // above the signed 64-bit range would turn negative in the next branch.
        text = std::to_string(it->get<std::uint64_t>());
    } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
        text = std::to_string(it->get<std::int64_t>());
    } else {
        return std::nullopt;
    }
    if (text.empty() || text.size() > 128) return std::nullopt;
    for (char c : text)
        if (!is_identifier_char(c)) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::uint16_t> extract_http_status(std::string_view text) {
    std::string lower = ascii_lower(text);
    // The order of the markers decides, not their place in the text: "status code 404, http status
    // 502" gives 502.
    for (std::string_view marker : {"http status", "status_code", "status code", "http/"})
        if (auto status = status_after_marker(lower, marker)) return status;
    return bare_status_line(lower);
}

// The outermost usable identifier wins, and "request_id" goes before "response_id" only within one
// object. An unusable "request_id", such as an empty one, lets "response_id" be tried. The descent
// follows "error" members alone and ends at the first one that is no object.
std::optional<ProtocolIdentifier> protocol_identifier(const json::Map& value) {
    // Iterative descent: an error object nested thousands deep must not exhaust the stack.
    const json::Map* current = &value;
    while (current->is_object()) {
        for (const char* kind : {"request_id", "response_id"})
            if (auto id = identifier_member(*current, kind)) return ProtocolIdentifier{kind, std::move(*id)};
        auto error = current->find("error");
        if (error == current->end()) return std::nullopt;
        current = &*error;
    }
    return std::nullopt;
}

}  // namespace quarn::history
