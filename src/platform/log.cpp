#include "platform/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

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
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace quarn::log
