#include "platform/base/fd_io.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quarn {
namespace {

template <typename Write>
int write_loop(std::string_view bytes, Write write_some) {
    while (!bytes.empty()) {
        ssize_t n = write_some(bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace

int write_all(int fd, std::string_view bytes) {
    return write_loop(bytes, [fd](std::string_view rest) { return ::write(fd, rest.data(), rest.size()); });
}

int send_all(int fd, std::string_view bytes, int flags) {
    return write_loop(bytes,
                      [fd, flags](std::string_view rest) { return ::send(fd, rest.data(), rest.size(), flags); });
}

}  // namespace quarn
