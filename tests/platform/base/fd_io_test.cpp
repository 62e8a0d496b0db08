#include "platform/base/fd_io.hpp"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace quarn;

namespace {

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

std::string read_to_end(int fd) {
    std::string got;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

void on_signal(int) {}

}  // namespace

// Far more than a pipe holds, so the writer sees short writes and, with a signal handler that does not
// restart calls, EINTR; every byte must still arrive once and in order.
TEST(WriteAll, DeliversEverythingThroughShortWritesAndInterruptions) {
    struct sigaction action {};
    action.sa_handler = on_signal;  // no SA_RESTART: a blocked write returns EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string bytes = pattern(4 * 1024 * 1024);
    std::atomic<bool> done{false};
    int result = -1;
    std::thread writer([&] {
        result = write_all(fds[1], bytes);
        ::close(fds[1]);
        done = true;
    });
    pthread_t target = writer.native_handle();
    std::thread signaller([&] {
        while (!done) {
            ::pthread_kill(target, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::string got = read_to_end(fds[0]);
    writer.join();
    signaller.join();
    ::close(fds[0]);
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes);
}

TEST(WriteAll, ReportsTheErrnoOfTheFailedWrite) {
    EXPECT_EQ(write_all(-1, "x"), EBADF);

    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::close(fds[1]);
    // MSG_NOSIGNAL turns the gone peer into EPIPE instead of ending the test process.
    EXPECT_EQ(send_all(fds[0], "x", MSG_NOSIGNAL), EPIPE);
    ::close(fds[0]);
}

TEST(WriteAll, EmptyBufferWritesNothing) {
    EXPECT_EQ(write_all(-1, ""), 0);
    EXPECT_EQ(send_all(-1, "", MSG_NOSIGNAL), 0);
}
