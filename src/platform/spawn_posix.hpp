// spawn_posix.hpp — the posix_spawnp call shared by the process runners of this folder. Private here.
// The child gets the descriptors it is given as its standard streams (or /dev/null), none other of
// ours, default signal dispositions, an empty signal mask and a process group (or session) of its own.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn::process::detail {

struct SpawnRequest {
    const std::vector<std::string>& argv;
    const std::vector<std::pair<std::string, std::string>>& env_set;
    const std::vector<std::string>& env_unset;
    const std::optional<std::filesystem::path>& cwd;
    // -1 opens /dev/null in the stream's direction.
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
    // A session of its own instead of a group: the child outlives the app's terminal.
    bool new_session = false;
};

// Fails with "posix_spawnp NAME: cause" when the child could not be started.
[[nodiscard]] Result<pid_t> spawn(const SpawnRequest& request);

// SIGKILL to the child's whole group (to the child alone when the group is gone).
void kill_group(pid_t pid);

// waitpid until the child is reaped; its raw status.
int wait_child(pid_t pid);

std::string errno_text(int code);

}  // namespace quarn::process::detail
