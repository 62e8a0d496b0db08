/*
 * Starts child processes through posix_spawnp and offers the calls to kill and reap them. A spawn
 * request is turned into file actions for the streams, attributes for signals and process group,
 * and null-terminated argument and environment arrays, all of which live until the call returns.
 * The pid that comes back leads its own group, which is what the group kill relies on.
 */
#include "platform/spawn_posix.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace quarn::process::detail {
namespace {

std::vector<std::string> child_environment(const SpawnRequest& request) {
    // Going through a map leaves one entry per name, so a value set by the request replaces the
    // inherited one instead of standing beside it.
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry = *e;
        // Only the first '=' splits, so "A=b=c" gives the name "A" and the value "b=c".
        auto eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        vars[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
    }
    // Unsetting comes before setting: a name in both lists ends up set.
    for (const auto& name : request.env_unset) vars.erase(name);
    for (const auto& [name, value] : request.env_set) vars[name] = value;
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

void attach(posix_spawn_file_actions_t* actions, int fd, int target, int null_flags) {
    if (fd >= 0)
        posix_spawn_file_actions_adddup2(actions, fd, target);
    else
        posix_spawn_file_actions_addopen(actions, target, "/dev/null", null_flags, 0);
}

}  // namespace

std::string errno_text(int code) { return std::strerror(code); }

Result<pid_t> spawn(const SpawnRequest& request) {
    if (request.argv.empty() || request.argv.front().empty()) return fail("posix_spawnp: no program given");
    const std::string& program = request.argv.front();

    SpawnSetup setup;
    attach(&setup.actions, request.stdin_fd, STDIN_FILENO, O_RDONLY);
    attach(&setup.actions, request.stdout_fd, STDOUT_FILENO, O_WRONLY);
    attach(&setup.actions, request.stderr_fd, STDERR_FILENO, O_WRONLY);
    // Must follow the three attach calls, since it would otherwise close the descriptors they
    // duplicate from.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (request.cwd) posix_spawn_file_actions_addchdir_np(&setup.actions, request.cwd->c_str());

    // The app ignores SIGPIPE; a child must not inherit that, nor a blocked signal mask.
    sigset_t defaults, empty;
    sigfillset(&defaults);
    // The dispositions of SIGKILL and SIGSTOP cannot be changed, so they are taken out of the set
    // to reset.
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setsigmask(&setup.attr, &empty);
    // Group 0 means a new group numbered as the child's pid; a new session gives the child such a
    // group too.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    short own = request.new_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&setup.attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | own));

    std::vector<std::string> env_strings = child_environment(request);
    std::vector<char*> envp;
    // These pointers reach into env_strings, which must not change until the spawn call is over.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    // posix_spawnp returns its error code, so errno is not consulted here.
    if (rc != 0) return fail("posix_spawnp " + program + ": " + errno_text(rc));
    return pid;
}

void kill_group(pid_t pid) {
    // A negative pid addresses the whole process group.
    if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

int wait_child(pid_t pid) {
    int status = 0;
    // A signal that interrupts the wait is no end of the child, so the wait starts again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace quarn::process::detail
