// devtools_listener.hpp — which process listens on a loopback TCP port, read from /proc, so the
// DevTools driver types only into a listener it can vouch for.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quarn::bridge {

// The inode of the IPv4 or IPv6 socket that listens on `port`; none when there is none. A socket
// keeps its inode while it lives, and a new one gets a new inode.
std::optional<std::string> listener_inode(std::uint16_t port);

// The process holding the socket `inode`; none when it is not among the processes this user may look
// into. Looks through every process's descriptors, so it takes a while on a busy machine.
std::optional<pid_t> socket_holder(const std::string& inode);

// The parent of a process; none when it cannot be read.
std::optional<pid_t> process_parent(pid_t pid);

// The executable a process runs, links resolved; none when it cannot be read.
std::optional<std::filesystem::path> process_executable(pid_t pid);

}  // namespace quarn::bridge
