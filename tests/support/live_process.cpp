/*
 * Runs a child program with its standard input and output on two pipes and its standard error in a
 * file of a temporary folder. What the child prints passes through fill() into m_pending, which
 * both output checks look at first, so bytes that arrive early or in odd pieces are kept for a
 * later call. wait() and the destructor share m_reaped, which tells whether the process id still
 * belongs to this child.
 */
#include "support/live_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quarn::testkit {

LiveProcess::LiveProcess(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env) {
    int in[2], out[2];
    // O_CLOEXEC keeps these descriptors out of the child; the dup2 copies on 0 and 1 stay open
    // across exec. A child that held in[1] would never see its own input end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    std::string err_path = (m_dir.path() / "stderr").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    // Ignored signals and the signal mask survive exec, so without both settings the child could
    // start deaf to a SIGTERM that the test process ignores or blocks.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        // The "=" makes the whole name count: an override of HOME drops "HOME=/x" but keeps
        // "HOMEPAGE=/y".
        for (const auto& [name, value] : env) replaced = replaced || text.starts_with(name + "=");
        if (!replaced) environment.emplace_back(text);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // These pointers lead into environment, as argv's do into args, so neither may change until
    // the spawn returns.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int spawned = ::posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    if (spawned != 0) throw std::runtime_error("posix_spawn " + args[0]);
}

LiveProcess::~LiveProcess() {
    // Once wait() has collected the child, the system may give its number to another process, so
    // the kill must not happen then.
    if (!m_reaped && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_in >= 0) ::close(m_in);
    if (m_out >= 0) ::close(m_out);
}

void LiveProcess::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t wrote = ::write(m_in, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw std::runtime_error("write to the child's input");
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

void LiveProcess::close_input() {
    if (m_in >= 0) ::close(m_in);
    m_in = -1;
}

// Does one poll and at most one read. A hang-up also wakes the poll; the read then returns 0 and
// m_out_ended makes every later call return false at once.
bool LiveProcess::fill(std::chrono::milliseconds timeout) {
    if (m_out_ended) return false;
    pollfd ready{.fd = m_out, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char chunk[65536];
    ssize_t got = ::read(m_out, chunk, sizeof chunk);
    if (got <= 0) {
        m_out_ended = true;
        return false;
    }
    m_pending.append(chunk, static_cast<std::size_t>(got));
    return true;
}

// Returns a buffered line before looking at the clock. With "ab\ncd" pending it returns "ab" and
// keeps "cd", which is not a line until its line feed comes. The deadline is fixed at the start,
// so a child that trickles bytes cannot stretch it.
std::optional<std::string> LiveProcess::read_line(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto end = m_pending.find('\n'); end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !fill(left)) return std::nullopt;
    }
}

// Output left over from earlier reads counts as noise. Bytes that break the silence stay in
// m_pending for the next read_line().
bool LiveProcess::output_stays_silent(std::chrono::milliseconds quiet) {
    if (!m_pending.empty()) return false;
    return !fill(quiet);
}

void LiveProcess::signal(int number) {
    ::kill(m_pid, number);
}

std::optional<int> LiveProcess::wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) break;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Set before the status is examined, because a child that died of a signal has been collected
    // too, although the caller gets none for it.
    m_reaped = true;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

std::string LiveProcess::error_output() const {
    return read_file(m_dir.path() / "stderr");
}

}  // namespace quarn::testkit
