// process.hpp — running a child program and capturing what it prints.
// Always an argv vector through posix_spawnp (never a shell), so a program name is looked up on PATH
// and test stand-ins placed first on PATH win. The child gets fresh pipes, no other descriptor of ours,
// default signal dispositions and a process group of its own, which a time-out kills as a whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn::process {

// Far more than any tool this app runs prints; a child that goes on is not held up (the rest is read
// and dropped) and its Output says so.
inline constexpr std::size_t default_max_output = 16 * 1024 * 1024;

struct Options {
    // argv[0] is looked up on this process's PATH unless it contains a "/".
    std::vector<std::string> argv{};
    // Variables added to (or replacing those of) this process's environment.
    std::vector<std::pair<std::string, std::string>> env_set{};
    std::vector<std::string> env_unset{};
    std::optional<std::filesystem::path> cwd{};
    // Written to the child's standard input, which is then closed; none means /dev/null.
    std::optional<std::string> stdin_data{};
    // The child's process group is killed when it runs longer; none waits for as long as it takes.
    std::optional<std::chrono::milliseconds> timeout{};
    // The most kept of each of standard output and standard error.
    std::size_t max_output = default_max_output;
};

struct Output {
    std::optional<int> exit_code{};  // set when the child exited
    std::optional<int> signal{};     // set when a signal ended it
    std::string out{};
    std::string err{};
    bool timed_out = false;
    bool truncated = false;  // `out` or `err` stopped at Options::max_output

    bool success() const { return exit_code == 0; }
};

// Fails only when the child could not be started ("posix_spawnp NAME: cause"); a child that exits
// non-zero, dies of a signal or times out is an Output.
[[nodiscard]] Result<Output> run(const Options& options);

// Starts a program that outlives the call (an app with a window) and returns its pid without waiting.
// It gets /dev/null for standard input, output and error, no other descriptor of ours, default signal
// dispositions and a session of its own, so it stays up when this app ends. A detached thread of ours
// waits for it, so it never lingers as a zombie. Fails only when it could not be started.
[[nodiscard]] Result<int> spawn_detached(const std::vector<std::string>& argv);

// The system's reason alone ("No such file or directory") from a failure to start a child (of `run`,
// `spawn_detached` or PipedChild::spawn), without the runner's "posix_spawnp NAME: " prefix, for
// texts that say themselves which program failed.
std::string start_failure_cause(std::string_view error);

}  // namespace quarn::process
