#include "platform/log.hpp"

#include <unistd.h>

#include <string>

#include "platform/base/fd_io.hpp"

namespace quarn::log {

namespace {

constexpr std::string_view prefix = "[quarn] ";
constexpr char hex_digits[] = "0123456789abcdef";

void append_hex_escape(std::string& out, std::string_view lead, unsigned value) {
    out.append(lead);
    out.push_back(hex_digits[value >> 4 & 0xF]);
    out.push_back(hex_digits[value & 0xF]);
}

// Appends the escape for a control character or line separator at `text[at]` and answers how many
// bytes it stood for; 0 for text that can stand in a line as it is.
std::size_t append_escape(std::string& out, std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    unsigned first = byte(0);
    if (first == '\n') return out.append("\\n"), 1;
    if (first == '\r') return out.append("\\r"), 1;
    if (first == '\t') return out.append("\\t"), 1;
    if (first < 0x20 || first == 0x7F) return append_hex_escape(out, "\\x", first), 1;
    // C1 controls (NEL among them), then U+2028 and U+2029.
    if (first == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return append_hex_escape(out, "\\u00", byte(1)), 2;
    if (first == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9))
        return append_hex_escape(out, "\\u20", byte(2) - 0x80), 3;
    return 0;
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t used = append_escape(out, text, at);
        if (used == 0) out.push_back(text[at++]);
        at += used;
    }
    return out;
}

void line(std::string_view area, std::string_view message) {
    std::string text;
    text.reserve(prefix.size() + area.size() + message.size() + 2);
    text.append(prefix).append(area).append(": ").append(message);
    write_line(text);
}

void tagged(std::string_view text) {
    std::string whole;
    whole.reserve(prefix.size() + text.size());
    whole.append(prefix).append(text);
    write_line(whole);
}

void write_line(std::string_view line) {
    std::string text = escape_controls(line);
    text.push_back('\n');
    // Nowhere left to report a failure to.
    (void)write_all(STDERR_FILENO, text);
}

}  // namespace quarn::log
