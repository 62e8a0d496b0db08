// devtools_listener.hpp — which process listens on a loopback TCP port, read from /proc, so the
// DevTools driver types only into a listener it can vouch for.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quarn::bridge {

// The process holding the IPv4 or IPv6 socket that listens on `port`; none when no such socket is
// listed, or its holder is not among the processes this user may look into.
std::optional<pid_t> listener_pid(std::uint16_t port);

// The parent of a process; none when it cannot be read.
std::optional<pid_t> process_parent(pid_t pid);

// The executable a process runs, links resolved; none when it cannot be read.
std::optional<std::filesystem::path> process_executable(pid_t pid);

}  // namespace quarn::bridge
