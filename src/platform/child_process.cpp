#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/fd_io.hpp"

extern char** environ;

namespace quarn::process {

Child::Child(Child&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_input(std::exchange(other.m_input, -1)),
      m_reaped(std::exchange(other.m_reaped, false)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        release();
        m_pid = std::exchange(other.m_pid, -1);
        m_input = std::exchange(other.m_input, -1);
        m_reaped = std::exchange(other.m_reaped, false);
    }
    return *this;
}

Child::~Child() {
    release();
}

void Child::release() {
    close_input();
    if (m_pid > 0 && !m_reaped) {
        kill();
        wait();
    }
    m_pid = -1;
}

int Child::write_input(std::string_view bytes) {
    if (m_input < 0) return EBADF;
    return write_all(m_input, bytes);
}

void Child::close_input() {
    if (m_input >= 0) ::close(m_input);
    m_input = -1;
}

Result<bool> Child::exited() {
    // Never waitpid(-1): a Child without a process has nothing to wait for.
    if (m_reaped || m_pid <= 0) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail(std::string("waitpid: ") + std::strerror(errno));
    if (r == 0) return false;
    m_reaped = true;
    return true;
}

void Child::kill() {
    if (m_pid > 0 && !m_reaped) ::kill(m_pid, SIGKILL);
}

void Child::wait() {
    if (m_pid <= 0 || m_reaped) return;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
}

Result<Child> spawn_child(const std::filesystem::path& program, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe2: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The app ignores SIGPIPE; the child must not inherit that, nor a blocked signal mask.
    sigset_t defaults, empty;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    std::string path = program.string();
    argv.push_back(path.data());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        return fail("posix_spawn " + path + ": " + std::strerror(rc));
    }
    return Child(pid, fds[1]);
}

}  // namespace quarn::process
