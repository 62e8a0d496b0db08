/*
 * Exercises process::run, which waits and returns captured output, and process::spawn_detached,
 * which returns a pid while the child goes on alone. Small shell scripts make the child report
 * what it received: arguments, environment, folder, descriptors and signal settings. A child that
 * fails or times out still yields an Output; an error result means that no program was started.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <thread>

#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(Process, CapturesOutputStatusAndArgvVerbatim) {
    // The "sh" after the script becomes $0, so "$@" starts at "a b". printf repeats its format for
    // each of the three arguments, giving three bars, and the shell expands nothing inside them.
    auto out = process::run(
        {.argv = {"sh", "-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh", "a b", "$HOME", "; rm -rf /"}});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->out, "a b|$HOME|; rm -rf /|");
    EXPECT_EQ(out->err, "err\n");
    EXPECT_EQ(out->exit_code, 3);
    EXPECT_FALSE(out->success());
}

TEST(Process, StandInFirstOnPathWinsAndRecordsItsCalls) {
    testkit::StandIns tools;
    tools.add("pgrep", "echo 4242; exit 0");
    auto out = process::run({.argv = {"pgrep", "-x", "Codex Helper"}});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->out, "4242\n");
    (void)process::run({.argv = {"pgrep"}});
    // A record holds the arguments without the program name, so the bare second call appears as an
    // empty list.
    EXPECT_THAT(tools.calls("pgrep"), ElementsAre(ElementsAre("-x", "Codex Helper"), ::testing::IsEmpty()));
}

TEST(Process, TimeOutKillsTheWholeGroup) {
    // Killing only the foreground sleep would let sh go on and print "never"; killing only sh
    // would leave both sleeps holding the output pipe.
    auto out = process::run({.argv = {"sh", "-c", "sleep 30 & sleep 30; echo never"}, .timeout = 200ms});
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(out->timed_out);
    EXPECT_EQ(out->signal, SIGKILL);
    EXPECT_EQ(out->out, "");
}

TEST(Process, TimeOutAppliesAfterTheChildClosesItsOutput) {
    // Both pipes reach end of file at once while the child lives on, so the limit must also cover
    // the wait for its exit.
    auto out = process::run({.argv = {"sh", "-c", "exec >/dev/null 2>&1; sleep 30"}, .timeout = 200ms});
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(out->timed_out);
}

// Past the cap the child still runs to its end (its pipe is drained), and the Output says what was cut.
TEST(Process, CapturedOutputStopsAtItsCap) {
    struct Case {
        const char* name;
        std::string script;
        std::size_t max_output;
        std::size_t out_size, err_size;
        bool truncated;
    };
    const std::size_t mib = 1024 * 1024;
    // The cap applies to each stream separately: in the second case "out\n" keeps its 4 bytes
    // while standard error is cut from 300'000 to 100'000. Output of exactly 1000 bytes under a
    // cap of 1000 loses nothing and is not marked truncated.
    const Case cases[] = {
        {"default cap", "head -c " + std::to_string(process::default_max_output + mib) + " /dev/zero; echo e >&2",
         process::default_max_output, process::default_max_output, 2, true},
        {"chosen cap on standard error", "echo out; head -c 300000 /dev/zero >&2", 100'000, 4, 100'000, true},
        {"exactly the cap", "head -c 1000 /dev/zero", 1000, 1000, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        process::Options options{.argv = {"sh", "-c", c.script + "; exit 7"}};
        // The first case leaves the field alone, so it tests the default that Options itself
        // carries.
        if (c.max_output != process::default_max_output) options.max_output = c.max_output;
        auto out = process::run(options);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->exit_code, 7);
        EXPECT_EQ(out->out.size(), c.out_size);
        EXPECT_EQ(out->err.size(), c.err_size);
        EXPECT_EQ(out->truncated, c.truncated);
    }
}

TEST(Process, StdinEnvironmentAndFolder) {
    testkit::TempDir dir;
    // 200'000 bytes exceed the usual 64 KiB Linux pipe buffer, and `cat` echoes while it reads, so
    // run must feed input and drain output together or both sides would block. ${QUARN_Y-unset}
    // prints "unset" only for a variable that does not exist, not for an empty one.
    auto out = process::run({.argv = {"sh", "-c", "cat; printf '|%s|%s|' \"$QUARN_X\" \"${QUARN_Y-unset}\"; pwd"},
                             .env_set = {{"QUARN_X", "x=1"}},
                             .env_unset = {"QUARN_Y"},
                             .cwd = dir.path(),
                             .stdin_data = std::string(200'000, 'i')});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->out, std::string(200'000, 'i') + "|x=1|unset|" + dir.path().string() + "\n");
}

TEST(Process, ChildSeesNoInheritedDescriptorsAndDefaultSigpipe) {
    auto out = process::run({.argv = {"sh", "-c", "ls /proc/self/fd | wc -l; grep SigIgn /proc/self/status"}});
    ASSERT_TRUE(out) << out.error();
    // 0, 1, 2 and the one ls opens for the listing.
    EXPECT_EQ(out->out.substr(0, out->out.find('\n')), "4");
    // Adding 8 skips "SigIgn:" and the tab after it. The mask is hexadecimal with signal n at bit
    // n-1, so SIGPIPE, 13, is bit 12. An ignored signal stays ignored across exec unless it is
    // reset.
    auto ignored = std::stoull(out->out.substr(out->out.find("SigIgn:") + 8), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(Process, MissingProgramIsAnError) {
    auto out = process::run({.argv = {"quarn-no-such-tool"}});
    ASSERT_FALSE(out);
    EXPECT_THAT(out.error(), HasSubstr("posix_spawnp quarn-no-such-tool: No such file or directory"));
    EXPECT_FALSE(process::run({}));
}

TEST(Process, StartFailureCauseIsTheSystemsReasonAlone) {
    struct Case {
        std::vector<std::string> argv;
        const char* cause;
    };
    // Cutting the second error at its first ": " would leave "b/quarn-no-such-tool: No such file
    // or directory", so the program's name cannot be skipped that way. "/" exists but is a
    // directory, which gives a different reason.
    const Case cases[] = {
        {{"quarn-no-such-tool"}, "No such file or directory"},
        {{"/tmp/a: b/quarn-no-such-tool"}, "No such file or directory"},  // a path may hold ": " itself
        {{"/"}, "Permission denied"},
        {{}, "no program given"},
    };
    for (const auto& c : cases) {
        auto out = process::run({.argv = c.argv});
        ASSERT_FALSE(out);
        EXPECT_EQ(process::start_failure_cause(out.error()), c.cause) << out.error();
    }
}

namespace {

// Waits (bounded) for a condition that a detached child brings about.
template <typename Condition>
bool eventually(Condition condition) {
    // Up to 1000 sleeps of 10 ms allow about 10 seconds; the final call gives the condition one
    // last chance.
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
}

}  // namespace

TEST(Process, DetachedChildHasNothingOfOursRunsInItsOwnSessionAndIsReaped) {
    testkit::TempDir dir;
    auto report = dir.path() / "report";
    // A descriptor of ours without close-on-exec must still not reach the child.
    int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    // dup2 leaves close-on-exec clear on the copy, and 77 stands out from the low numbers the
    // child uses itself.
    ASSERT_EQ(::dup2(inheritable, 77), 77);
    // The report is written under a temporary name and then renamed, so once it exists it is
    // complete. Field 6 of the stat line is the session id; it equals the child's pid only if the
    // child leads its own session.
    auto pid = process::spawn_detached(
        {"sh", "-c",
         "{ ls /proc/self/fd; readlink /proc/self/fd/0 /proc/self/fd/2; cut -d' ' -f6 /proc/self/stat; } >\"$0.tmp\";"
         "mv \"$0.tmp\" \"$0\"",
         report.string()});
    ::close(77);
    ::close(inheritable);
    ASSERT_TRUE(pid) << pid.error();

    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(report); }));
    // ls sees 0, 1 (the report), 2 and the listing it opened itself.
    EXPECT_THAT(testkit::read_lines(report),
                ElementsAre("0", "1", "2", "3", "/dev/null", "/dev/null", std::to_string(*pid)));
    // A zombie keeps its /proc entry until it is waited for, so the entry's disappearance proves
    // the reaping.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(*pid)); }))
        << "the child was left a zombie";
}

TEST(Process, DetachedMissingProgramIsAnError) {
    auto pid = process::spawn_detached({"quarn-no-such-tool"});
    ASSERT_FALSE(pid);
    EXPECT_THAT(pid.error(), HasSubstr("posix_spawnp quarn-no-such-tool: No such file or directory"));
    EXPECT_FALSE(process::spawn_detached({}));
}
