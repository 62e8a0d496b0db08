#include "platform/piped_child.hpp"

#include <fcntl.h>

#include <cerrno>

#include "platform/base/fd_io.hpp"
#include "platform/spawn_posix.hpp"

namespace quarn::process {
namespace {

struct Pipe {
    UniqueFd read, write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe2: " + detail::errno_text(errno));
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace

Result<PipedChild> PipedChild::spawn(const PipedChildOptions& options) {
    Pipe in = TRY(make_pipe());
    Pipe out = TRY(make_pipe());
    pid_t pid = TRY(detail::spawn({.argv = options.argv,
                                   .env_set = options.env_set,
                                   .env_unset = options.env_unset,
                                   .cwd = options.cwd,
                                   .stdin_fd = in.read.get(),
                                   .stdout_fd = out.write.get(),
                                   .stderr_fd = -1}));
    return PipedChild(pid, std::move(in.write), std::move(out.read));
}

PipedChild::PipedChild(PipedChild&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_input(std::move(other.m_input)),
      m_output(std::move(other.m_output)) {}

Result<void> PipedChild::write_input(std::string_view bytes) {
    if (!m_input) return fail("write: " + detail::errno_text(EPIPE));
    if (int code = write_all(m_input.get(), bytes); code != 0) return fail("write: " + detail::errno_text(code));
    return {};
}

void PipedChild::stop() {
    m_input.reset();
    if (m_pid <= 0) return;
    detail::kill_group(m_pid);
    (void)detail::wait_child(m_pid);
    m_pid = -1;
}

}  // namespace quarn::process
