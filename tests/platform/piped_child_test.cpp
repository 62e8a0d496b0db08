/*
 * Runs real shell children through PipedChild and checks their streams, their end and the errors
 * reported. Where a test depends on how far the child has got, the child echoes a word and the
 * test reads it before acting, which avoids racing its startup. A pid is saved while the child is
 * alive and probed after it should have been reaped.
 */
#include "platform/piped_child.hpp"

#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>

using namespace quarn;
using ::testing::HasSubstr;

namespace {

// Everything the child prints until its output ends. The poll limit only keeps a broken build from
// hanging the suite; it is no assertion on speed.
std::string read_to_end(const UniqueFd& fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        pollfd p{fd.get(), POLLIN, 0};
        // The limit is 20 seconds for each wait, not for the whole read. On expiry the marker
        // joins the text, so the caller's comparison fails and shows what had arrived.
        if (::poll(&p, 1, 20'000) <= 0) return out + "<no end of output>";
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Signal 0 delivers nothing and only looks the process up. A zombie is still found, so ESRCH shows
// that the child was reaped as well as killed.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

TEST(PipedChild, TalksOverStandardStreamsWithTheEnvironmentGiven) {
    auto child = process::PipedChild::spawn(
        {.argv = {"sh", "-c", "read -r line; echo \"$GREETING $line\"; read -r rest; echo \"[$rest]\""},
         .env_set = {{"GREETING", "hello"}}});
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->write_input("a b\n"));
    // The script's second `read` waits for more input until this close gives it end of file; it
    // then prints the empty "[]".
    child->close_input();
    EXPECT_EQ(read_to_end(child->take_output()), "hello a b\n[]\n");
}

TEST(PipedChild, StopKillsTheWholeGroupAndReapsTheChild) {
    // The background sleep holds the output pipe: its end shows that the grandchild died as well.
    auto child = process::PipedChild::spawn({.argv = {"sh", "-c", "sleep 30 & echo started; wait"}});
    ASSERT_TRUE(child) << child.error();
    UniqueFd output = child->take_output();
    char buffer[16];
    // "started" is echoed after the sleep is launched, so the group has both processes before
    // stop(). This read also uses up that line, which is why "" is expected below.
    ASSERT_GT(::read(output.get(), buffer, sizeof buffer), 0);
    pid_t pid = child->pid();
    child->stop();
    EXPECT_EQ(read_to_end(output), "");
    EXPECT_TRUE(process_gone(pid));
    child->stop();
}

TEST(PipedChild, DestructorStopsAChildThatWaitsForInput) {
    pid_t pid = 0;
    {
        auto child = process::PipedChild::spawn({.argv = {"sh", "-c", "exec sleep 30"}});
        ASSERT_TRUE(child) << child.error();
        pid = child->pid();
    }
    EXPECT_TRUE(process_gone(pid));
}

TEST(PipedChild, WritingToAChildThatClosedItsInputFails) {
    auto child = process::PipedChild::spawn({.argv = {"sh", "-c", "exec 0<&-; echo closed; exec sleep 30"}});
    ASSERT_TRUE(child) << child.error();
    UniqueFd output = child->take_output();
    char buffer[16];
    // Once "closed" arrives, the child has already given up its standard input, so the write finds
    // no reader. The child sleeps on, so its exit is not the cause.
    ASSERT_GT(::read(output.get(), buffer, sizeof buffer), 0);
    auto written = child->write_input("late\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "write: Broken pipe");
}

TEST(PipedChild, AProgramThatDoesNotExistIsAStartFailure) {
    auto child = process::PipedChild::spawn({.argv = {"/nonexistent/quarn-no-such-program"}});
    ASSERT_FALSE(child);
    EXPECT_THAT(child.error(), HasSubstr("posix_spawnp /nonexistent/quarn-no-such-program: "));
}
