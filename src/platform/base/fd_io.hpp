// fd_io.hpp — writing a whole buffer to a file descriptor.
#pragma once

#include <string_view>

namespace quarn {

// Writes all of `bytes`, retrying after EINTR and after short writes. Returns 0, or the errno of the write
// that failed; a write that makes no progress counts as EIO so the loop cannot spin.
[[nodiscard]] int write_all(int fd, std::string_view bytes);

// The same through send(2), for sockets that need send flags such as MSG_NOSIGNAL.
[[nodiscard]] int send_all(int fd, std::string_view bytes, int flags);

}  // namespace quarn
