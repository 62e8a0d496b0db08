// piped_child.hpp — a child program that the caller talks to while it runs.
// Unlike process::run, the caller writes the child's standard input and reads its standard output
// at its own pace (a request/answer protocol). The child leads a process group of its own; stop()
// and the destructor kill that whole group and reap the child, so no child outlives its owner.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/unique_fd.hpp"

namespace quarn::process {

struct PipedChildOptions {
    // argv[0] is looked up on this process's PATH unless it contains a "/".
    std::vector<std::string> argv{};
    // Variables added to (or replacing those of) this process's environment.
    std::vector<std::pair<std::string, std::string>> env_set{};
    std::vector<std::string> env_unset{};
    std::optional<std::filesystem::path> cwd{};
};

class PipedChild {
public:
    // Standard input and output are pipes to the caller, standard error goes to /dev/null. Fails only
    // when the child could not be started ("posix_spawnp NAME: cause", "pipe2: cause").
    [[nodiscard]] static Result<PipedChild> spawn(const PipedChildOptions& options);

    PipedChild(PipedChild&& other) noexcept;
    PipedChild& operator=(PipedChild&&) = delete;
    ~PipedChild() { stop(); }

    // Writes all of `bytes`; fails with "write: cause" (EPIPE once the child has closed its input or
    // died; SIGPIPE is ignored process-wide). Blocks while the pipe is full.
    [[nodiscard]] Result<void> write_input(std::string_view bytes);
    // The child then reads end of input. Idempotent.
    void close_input() { m_input.reset(); }

    // Hands the read end of standard output to the caller, once; later calls give an empty descriptor.
    UniqueFd take_output() { return std::move(m_output); }

    // Kills the child's process group and waits for the child. Idempotent; never fails.
    void stop();

    pid_t pid() const { return m_pid; }

private:
    PipedChild(pid_t pid, UniqueFd input, UniqueFd output)
        : m_pid(pid), m_input(std::move(input)), m_output(std::move(output)) {}

    pid_t m_pid = -1;
    UniqueFd m_input;
    UniqueFd m_output;
};

}  // namespace quarn::process
