/*
 * Runs move_to_applications on real folders below temporary ones, with recording scripts in place
 * of ditto and open. A MoveWorld prepares the bundle, the target folder and the tools; a test then
 * reads the files left behind, the recorded calls and the exit code the fake host was asked for. A
 * successful move copies to a sibling name, puts that in place, starts the new copy and asks for
 * exit code 0. The failing cases return an error text and leave the exit code unset. The
 * Applications folder is set through set_app_roots and reset by the destructor, so two live worlds
 * would disturb each other.
 */
#include "shell/move_to_applications.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "shell/app_roots.hpp"
#include "support/fake_host.hpp"
#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testkit::read_file;
using testkit::write_file;

namespace {

// A fake Applications folder, a bundle in the home's Downloads and stand-ins for ditto (a real copy)
// and open.
struct MoveWorld {
    // The members are built in this order: apps reads apps_dir, bundle reads home, and dest reads
    // apps. Moving one of the paths above its source would use an object that does not exist yet.
    testkit::TempHome home;
    testkit::TempDir apps_dir;
    testkit::StandIns tools;
    testkit::FakeHost host;
    fs::path apps = apps_dir.path() / "Applications";
    // Blanks and quotes travel as one argument.
    fs::path bundle = home.home() / "Downloads" / "My \"Q\" App.app";
    fs::path dest = apps / "My \"Q\" App.app";

    MoveWorld() {
        fs::create_directories(apps);
        shell::set_app_roots({.applications = apps});
        // The "--" ends cp's options and the quotes keep blanks in one argument; -a copies folders
        // with their modes and links. cp creates "$2" itself when it does not exist yet, which
        // fits a copy to a fresh sibling name.
        tools.add("ditto", R"(cp -a -- "$1" "$2")");
        tools.add("open");
        write_bundle(bundle, "new build");
    }
    // Without this reset a later test would still see a root inside a deleted temporary folder.
    ~MoveWorld() { shell::set_app_roots({}); }

    static void write_bundle(const fs::path& at, const std::string& build) {
        write_file(at / "Contents" / "MacOS" / "quarn", build);
        write_file(at / "Contents" / "Info.plist", "<plist>" + build + "</plist>");
    }

    // What the Applications folder holds, hidden leftovers included.
    std::vector<std::string> apps_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(apps)) names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no fixed order, so they are sorted to let tests
        // compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // open is started without waiting, so its record may come a little later.
    std::vector<std::vector<std::string>> opens_after_start() const {
        // Waits at most 1000 times 10 ms, about ten seconds. If open was never started the empty
        // list is returned, so the test fails on its expectation instead of hanging.
        for (int i = 0; i < 1000 && tools.calls("open").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return tools.calls("open");
    }
};

// Makes a file or folder immune to removal and renaming, also for root; undone on destruction, wherever
// the entry was moved meanwhile. None when the file system or the user cannot set the flag.
class Immutable {
public:
    static std::optional<Immutable> make(const fs::path& path) {
        // The open descriptor, not the path, is kept: it still refers to the same entry after a
        // rename, which is how the flag can be cleared later.
        Immutable made(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        // On an early return the destructor of made still closes the descriptor, if there is one.
        if (made.m_fd < 0 || !made.set(true)) return std::nullopt;
        return made;
    }
    // The source is left with -1, so its destructor neither clears the flag nor closes the
    // descriptor while the new owner still needs both.
    Immutable(Immutable&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    ~Immutable() {
        if (m_fd < 0) return;
        set(false);
        ::close(m_fd);
    }

private:
    explicit Immutable(int fd) : m_fd(fd) {}
    bool set(bool on) {
        int flags = 0;
        // The present flags are read first so that just the immutable bit changes and the entry's
        // other flags are written back as they were.
        if (::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        return ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    int m_fd;
};

}  // namespace

TEST(MoveToApplications, ReplacesAnOlderCopyAndStartsTheNewOne) {
    MoveWorld world;
    MoveWorld::write_bundle(world.dest, "old build");
    write_file(world.dest / "Contents" / "stale.txt", "only in the old copy");

    ASSERT_TRUE(shell::move_to_applications(world.host, world.bundle));

    EXPECT_EQ(read_file(world.dest / "Contents" / "MacOS" / "quarn"), "new build");
    EXPECT_FALSE(fs::exists(world.dest / "Contents" / "stale.txt"));
    // A list of exactly one name also proves that neither the sibling used for copying nor the old
    // copy set aside was left behind.
    EXPECT_THAT(world.apps_entries(), ElementsAre(world.dest.filename().string()));
    EXPECT_EQ(read_file(world.bundle / "Contents" / "MacOS" / "quarn"), "new build");  // the original stays

    auto copies = world.tools.calls("ditto");
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(copies[0].size(), 2u);
    EXPECT_EQ(copies[0][0], world.bundle.string());
    // The copy went to a sibling first and was renamed into place.
    EXPECT_EQ(fs::path(copies[0][1]).parent_path(), world.apps);
    EXPECT_NE(copies[0][1], world.dest.string());

    EXPECT_THAT(world.opens_after_start(), ElementsAre(ElementsAre("-a", world.dest.string())));
    // The fake host holds an exit code once the app was asked to quit; 0 here means the old
    // process makes room for the copy just started.
    EXPECT_EQ(world.host.exit_code(), 0);
}

TEST(MoveToApplications, WithoutAnOlderCopyTheNewOneIsPutInPlace) {
    MoveWorld world;
    ASSERT_TRUE(shell::move_to_applications(world.host, world.bundle));
    EXPECT_EQ(read_file(world.dest / "Contents" / "Info.plist"), "<plist>new build</plist>");
    EXPECT_THAT(world.apps_entries(), ElementsAre(world.dest.filename().string()));
    EXPECT_THAT(world.opens_after_start(), ElementsAre(ElementsAre("-a", world.dest.string())));
    EXPECT_EQ(world.host.exit_code(), 0);
}

TEST(MoveToApplications, AFailedCopyLeavesTheOldCopyAsItWas) {
    struct Case {
        const char* name;
        std::optional<std::string> ditto;  // none: not on PATH
        bool with_bundle;
        std::string error;
    };
    const Case cases[] = {
        {"no bundle", R"(cp -a -- "$1" "$2")", false, "无法解析当前 app bundle 路径"},
        {"ditto missing", std::nullopt, true, std::string("ditto 失败: ") + std::strerror(ENOENT)},
        {"ditto fails half-way", R"(mkdir -p "$2/Contents"; echo partial > "$2/Contents/Info.plist"; exit 1)", true,
         "复制到 /Applications 失败（可能无写权限）"},
        {"ditto exits 1", "exit 1", true, "复制到 /Applications 失败（可能无写权限）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoveWorld world;
        MoveWorld::write_bundle(world.dest, "old build");
        testkit::ScopedEnv env;
        if (c.ditto)
            world.tools.add("ditto", *c.ditto);
        else {
            fs::remove(world.tools.dir() / "ditto");
            // With the usual PATH a ditto installed elsewhere could be found, and the start would
            // not fail with ENOENT as the expected text requires.
            env.set("PATH", world.tools.dir().string());  // only the stand-ins, and no ditto among them
        }

        auto moved =
            shell::move_to_applications(world.host, c.with_bundle ? std::optional(world.bundle) : std::nullopt);

        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(), c.error);
        EXPECT_EQ(read_file(world.dest / "Contents" / "MacOS" / "quarn"), "old build");
        EXPECT_EQ(read_file(world.dest / "Contents" / "Info.plist"), "<plist>old build</plist>");
        EXPECT_THAT(world.apps_entries(), ElementsAre(world.dest.filename().string()));
        EXPECT_THAT(world.tools.calls("open"), IsEmpty());
        // No exit code was requested: after a failed move the running app has to stay alive.
        EXPECT_EQ(world.host.exit_code(), std::nullopt);
    }
}

TEST(MoveToApplications, AnOldCopyThatCannotBeRemovedIsReported) {
    // Changing an immutable entry fails with EPERM even for root, so the expected reason is the
    // same for whichever user runs the tests.
    const std::string error = std::string("移除同名旧版失败: ") + std::strerror(EPERM);
    {
        SCOPED_TRACE("the old copy cannot be moved aside: it stays, the new copy goes");
        MoveWorld world;
        MoveWorld::write_bundle(world.dest, "old build");
        // An immutable folder cannot be renamed, so the step that sets the old copy aside fails
        // after the new one was copied. Declared after world, pinned is destroyed first and clears
        // the flag before the temporary folders are removed.
        auto pinned = Immutable::make(world.dest);
        if (!pinned) GTEST_SKIP() << "this file system or user cannot make a folder immutable";

        auto moved = shell::move_to_applications(world.host, world.bundle);

        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(), error);
        EXPECT_EQ(read_file(world.dest / "Contents" / "MacOS" / "quarn"), "old build");
        EXPECT_THAT(world.apps_entries(), ElementsAre(world.dest.filename().string()));
        EXPECT_EQ(world.host.exit_code(), std::nullopt);
    }
    {
        SCOPED_TRACE("a file of the old copy cannot be deleted: the new copy stands, the app keeps running");
        MoveWorld world;
        MoveWorld::write_bundle(world.dest, "old build");
        // Pinning a file deep inside does not stop its bundle folder from being renamed. The old
        // copy therefore moves aside and the new one takes its place; what fails is deleting the
        // old copy afterwards.
        auto pinned = Immutable::make(world.dest / "Contents" / "MacOS" / "quarn");
        if (!pinned) GTEST_SKIP() << "this file system or user cannot make a file immutable";

        auto moved = shell::move_to_applications(world.host, world.bundle);

        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(), error);
        // An error here does not mean that nothing changed: the new build is already in place, yet
        // open is not started and no exit is requested.
        EXPECT_EQ(read_file(world.dest / "Contents" / "MacOS" / "quarn"), "new build");
        EXPECT_THAT(world.tools.calls("open"), IsEmpty());
        EXPECT_EQ(world.host.exit_code(), std::nullopt);
    }
}

TEST(MoveToApplications, TheRunningCopyIsNeverMovedOntoItself) {
    MoveWorld world;
    struct Case {
        const char* name;
        fs::path running;
    };
    // Both cases share one world, which works because a refused move must change nothing; the
    // checks after the loop cover them together.
    auto in_place = world.apps / "Q.app";
    MoveWorld::write_bundle(in_place, "installed build");
    // The Applications entry is a link to the bundle that runs.
    fs::create_symlink(world.bundle, world.dest);
    const Case cases[] = {
        {"already in the Applications folder", in_place},
        {"linked from the Applications folder", world.bundle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto moved = shell::move_to_applications(world.host, c.running);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(), "当前 app 已在 /Applications 中运行，无需移动");
    }
    EXPECT_EQ(read_file(in_place / "Contents" / "MacOS" / "quarn"), "installed build");
    EXPECT_EQ(read_file(world.bundle / "Contents" / "MacOS" / "quarn"), "new build");
    EXPECT_TRUE(fs::is_symlink(world.dest));
    EXPECT_THAT(world.tools.calls("ditto"), IsEmpty());
    EXPECT_EQ(world.host.exit_code(), std::nullopt);
}
