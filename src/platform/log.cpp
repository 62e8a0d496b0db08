#include "platform/log.hpp"

#include <unistd.h>

#include <string>

#include "platform/base/fd_io.hpp"

namespace quarn::log {

namespace {

constexpr std::string_view prefix = "[quarn] ";

}  // namespace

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
    std::string text(line);
    text.push_back('\n');
    // Nowhere left to report a failure to.
    (void)write_all(STDERR_FILENO, text);
}

}  // namespace quarn::log
