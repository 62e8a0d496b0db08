#include "platform/log.hpp"

#include <unistd.h>

#include <string>

#include "platform/base/fd_io.hpp"

namespace quarn::log {

void line(std::string_view area, std::string_view message) {
    std::string text;
    text.reserve(area.size() + message.size() + 11);
    text.append("[quarn] ").append(area).append(": ").append(message);
    write_line(text);
}

void write_line(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    // Nowhere left to report a failure to.
    (void)write_all(STDERR_FILENO, text);
}

}  // namespace quarn::log
