#include "platform/process.hpp"
#include "platform/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace quarn::process {
namespace {

std::string errno_text(int code) { return std::strerror(code); }

using Fd = UniqueFd;

struct Pipe {
    Fd read, write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe2: " + errno_text(errno));
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

std::vector<std::string> child_environment(const Options& options) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry = *e;
        auto eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        vars[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
    }
    for (const auto& name : options.env_unset) vars.erase(name);
    for (const auto& [name, value] : options.env_set) vars[name] = value;
    std::vector<std::string> out;
    out.reserve(vars.size());
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

// posix_spawn's C structures, released on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

// The app ignores SIGPIPE; a child must not inherit that, nor a blocked signal mask.
void reset_signals(posix_spawnattr_t& attr, short flags) {
    sigset_t defaults, empty;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | flags));
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

void kill_group(pid_t pid) {
    if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

int wait_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

Result<Output> run(const Options& options) {
    if (options.argv.empty() || options.argv.front().empty()) return fail("posix_spawnp: no program given");
    const std::string& program = options.argv.front();

    Pipe out = TRY(make_pipe());
    Pipe err = TRY(make_pipe());
    Pipe in;
    if (options.stdin_data) in = TRY(make_pipe());

    SpawnSetup setup;
    if (options.stdin_data)
        posix_spawn_file_actions_adddup2(&setup.actions, in.read.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (options.cwd) posix_spawn_file_actions_addchdir_np(&setup.actions, options.cwd->c_str());

    posix_spawnattr_setpgroup(&setup.attr, 0);
    reset_signals(setup.attr, POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> env_strings = child_environment(options);
    std::vector<char*> envp = c_strings(env_strings);
    std::vector<char*> argv = c_strings(options.argv);

    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    if (rc != 0) return fail("posix_spawnp " + program + ": " + errno_text(rc));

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
                kill_group(pid);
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
            kill_group(pid);
            break;
        }
        ::usleep(5'000);
    }
    if (!reaped) status = wait_child(pid);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

Result<int> spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return fail("posix_spawnp: no program given");
    SpawnSetup setup;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    reset_signals(setup.attr, POSIX_SPAWN_SETSID);

    std::vector<std::string> env_strings = child_environment({});
    std::vector<char*> envp = c_strings(env_strings);
    std::vector<char*> child_argv = c_strings(argv);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv.front().c_str(), &setup.actions, &setup.attr, child_argv.data(), envp.data());
    if (rc != 0) return fail("posix_spawnp " + argv.front() + ": " + errno_text(rc));
    try {
        std::thread([pid] { wait_child(pid); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child is reaped by whoever inherits it once this app ends.
    }
    return static_cast<int>(pid);
}

}  // namespace quarn::process
