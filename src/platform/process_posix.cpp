#include "platform/process.hpp"
#include "platform/spawn_posix.hpp"
#include "platform/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

namespace quarn::process {
namespace {

using detail::errno_text;

using Fd = UniqueFd;

struct Pipe {
    Fd read, write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe2: " + errno_text(errno));
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

}  // namespace

Result<Output> run(const Options& options) {
    Pipe out = TRY(make_pipe());
    Pipe err = TRY(make_pipe());
    Pipe in;
    if (options.stdin_data) in = TRY(make_pipe());

    pid_t pid = TRY(detail::spawn({.argv = options.argv,
                                   .env_set = options.env_set,
                                   .env_unset = options.env_unset,
                                   .cwd = options.cwd,
                                   .stdin_fd = options.stdin_data ? in.read.get() : -1,
                                   .stdout_fd = out.write.get(),
                                   .stderr_fd = err.write.get()}));

    out.write.reset();
    err.write.reset();
    in.read.reset();

    Output result;
    std::string_view pending_input = options.stdin_data ? std::string_view(*options.stdin_data) : "";
    if (in.write) {
        ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);
        if (pending_input.empty()) in.write.reset();
    }

    using clock = std::chrono::steady_clock;
    std::optional<clock::time_point> deadline;
    if (options.timeout) deadline = clock::now() + *options.timeout;
    // After a kill, descendants that left the group may still hold the pipes: read on briefly, then stop.
    std::optional<clock::time_point> drain_until;

    std::array<char, 65536> buffer;
    while (out.read || err.read) {
        std::vector<pollfd> fds;
        if (out.read) fds.push_back({out.read.get(), POLLIN, 0});
        if (err.read) fds.push_back({err.read.get(), POLLIN, 0});
        if (in.write) fds.push_back({in.write.get(), POLLOUT, 0});

        int wait_ms = -1;
        auto limit = drain_until ? drain_until : deadline;
        if (limit) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*limit - clock::now()).count();
            wait_ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        int ready = ::poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) {
            if (drain_until && clock::now() >= *drain_until) break;
            if (deadline && !drain_until && clock::now() >= *deadline) {
                result.timed_out = true;
                detail::kill_group(pid);
                in.write.reset();
                drain_until = clock::now() + std::chrono::milliseconds(200);
            }
            continue;
        }
        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            if (in.write && p.fd == in.write.get()) {
                ssize_t n = ::write(p.fd, pending_input.data(), pending_input.size());
                if (n > 0) pending_input.remove_prefix(static_cast<std::size_t>(n));
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || pending_input.empty() || (p.revents & POLLERR))
                    in.write.reset();
                continue;
            }
            Fd& source = (out.read && p.fd == out.read.get()) ? out.read : err.read;
            std::string& sink = (&source == &out.read) ? result.out : result.err;
            ssize_t n = ::read(p.fd, buffer.data(), buffer.size());
            if (n > 0) {
                auto kept = std::min(static_cast<std::size_t>(n),
                                     options.max_output - std::min(options.max_output, sink.size()));
                sink.append(buffer.data(), kept);
                if (kept < static_cast<std::size_t>(n)) result.truncated = true;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                source.reset();
        }
    }
    // The pipes can close before the child ends (it closed them, or they were handed on): the
    // time-out still applies to the child itself.
    int status = 0;
    bool reaped = false;
    while (deadline && !result.timed_out) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped = true;
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (clock::now() >= *deadline) {
            result.timed_out = true;
            detail::kill_group(pid);
            break;
        }
        ::usleep(5'000);
    }
    if (!reaped) status = detail::wait_child(pid);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

Result<int> spawn_detached(const std::vector<std::string>& argv) {
    static const std::vector<std::pair<std::string, std::string>> no_set;
    static const std::vector<std::string> no_unset;
    static const std::optional<std::filesystem::path> no_cwd;
    pid_t pid = TRY(detail::spawn(
        {.argv = argv, .env_set = no_set, .env_unset = no_unset, .cwd = no_cwd, .new_session = true}));
    try {
        std::thread([pid] { detail::wait_child(pid); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child is reaped by whoever inherits it once this app ends.
    }
    return static_cast<int>(pid);
}

// The runners' failures read "WHAT: cause" and a system's cause never holds ": ", while WHAT may (a
// program path).
std::string start_failure_cause(std::string_view error) {
    auto colon = error.rfind(": ");
    return std::string(colon == std::string_view::npos ? error : error.substr(colon + 2));
}

}  // namespace quarn::process
