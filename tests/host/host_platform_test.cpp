// The desktop host's parts that need no display: single instance, the autostart entry, the bridge
// guard and the asset table's path resolution and decoding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <optional>
#include <string>
#include <vector>

#include "platform/host_gtk/asset_table.hpp"
#include "platform/host_gtk/bridge.hpp"
#include "platform/host_gtk/content_policy.hpp"
#include "platform/host_gtk/framework_commands.hpp"
#include "platform/host_gtk/xdg_autostart.hpp"
#include "platform/single_instance.hpp"
#include "support/temp_home.hpp"

namespace quarn {
namespace {

// A peer on the first instance's socket, written by hand: it sends what it is told, when it is told.
class RawPeer {
public:
    // A local stream connect completes once the listener's queue has room, before anyone accepts,
    // so a peer can count as connected while the first instance has not yet looked at its socket.
    explicit RawPeer(const std::filesystem::path& folder) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        auto path = (folder / "instance.sock").string();
        // The extra byte copies the terminating zero of the path.
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        // The result is kept because a fatal gtest assertion can't be used in a constructor; a
        // test has to check connected() before it relies on the peer.
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawPeer() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    // MSG_NOSIGNAL turns a write to a closed socket into a failed call instead of a SIGPIPE that
    // would end the whole test program. A partial write counts as failure too.
    bool send(std::string_view bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Closes the writing half alone: the reader sees the end of the stream, while the descriptor
    // stays open until the destructor.
    void finish() { ::shutdown(m_fd, SHUT_WR); }

private:
    int m_fd;
    bool m_connected = false;
};

// Waits (generously) for the first instance's watch to wake, as its main loop would.
bool wakes(const SingleInstance& instance) {
    pollfd p{instance.watch_fd(), POLLIN, 0};
    // The wait is in milliseconds, so up to ten seconds. A timeout gives 0 and an error gives -1,
    // and both read as "did not wake". poll skips a negative descriptor, so an instance whose
    // watch_fd() is -1 would use up the full wait and give false.
    return ::poll(&p, 1, 10'000) == 1;
}

// Keeps the order of the launches and drops their working folder, so that a test can match on the
// arguments alone.
std::vector<std::vector<std::string>> args_of(const std::vector<SecondLaunch>& launches) {
    std::vector<std::vector<std::string>> out;
    for (const auto& launch : launches) out.push_back(launch.args);
    return out;
}

TEST(SingleInstance, SecondLaunchHandsItsArgumentsToTheFirst) {
    testkit::TempDir dir;
    auto folder = dir.path() / "run";
    auto first = SingleInstance::acquire(folder, {});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->role(), SingleInstance::Role::first);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask strips the file type bits from st_mode, leaving the permissions: the folder is open
    // to its owner and nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    SecondLaunch launch{.args = {"quarn://login?x=1", "--flag"}, .cwd = "/tmp"};
    // Both instances live in this one process, and nothing calls the first while this runs. The
    // launch must therefore count as handed over before take_hand_overs() has read it.
    auto second = SingleInstance::acquire(folder, launch);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->role(), SingleInstance::Role::handed_over);
    ASSERT_TRUE(wakes(*first));
    auto got = first->take_hand_overs();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args, launch.args);
    EXPECT_EQ(got[0].cwd, "/tmp");
}

TEST(SingleInstance, AnOwnFolderOthersMayEnterIsTightenedAndStillHandsOver) {
    for (mode_t mode : {0755, 0711, 0777, 0750}) {
        // The trace prints the mode in decimal: a failure under 0755 shows 493, under 0711 it
        // shows 457.
        SCOPED_TRACE(mode);
        testkit::TempDir dir;
        auto folder = dir.path() / "open";
        std::filesystem::create_directory(folder);
        // The mode create_directory gives depends on the umask, which chmod ignores. Without this
        // call 0777 would usually be tested as 0755.
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        auto first = SingleInstance::acquire(folder, {});
        ASSERT_TRUE(first) << first.error();
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        auto second = SingleInstance::acquire(folder, {.args = {"--again"}});
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(second->role(), SingleInstance::Role::handed_over);
        ASSERT_TRUE(wakes(*first));
        // The wake and the take prove that the socket inside the tightened folder still works,
        // which the role alone would not show.
        EXPECT_THAT(args_of(first->take_hand_overs()), testing::ElementsAre(std::vector<std::string>{"--again"}));
    }
}

// Nothing is created or changed behind a refused path: no lock, no socket, the target's mode kept.
TEST(SingleInstance, ALinkOrSomethingElseInPlaceOfTheFolderStopsTheStart) {
    using std::filesystem::path;
    // One obstacle to place where the folder should be. make() builds it, and may use target, an
    // existing folder next to it that has to come through untouched.
    struct Case {
        const char* name;
        const char* at;  // the folder asked for, under the test's own folder
        std::function<void(const path& at, const path& target)> make;
        const char* why;
    };
    // The dangling link tells whether the link itself is examined, since a check that follows
    // links would find nothing there. The missing parent needs no setup: "gone" does not exist,
    // and the folder is expected to be refused, not created with its parents. The unqualified
    // create_directory_symlink is found through its path argument.
    const Case cases[] = {
        {"link to an own folder", "quarn", [](auto& at, auto& target) { create_directory_symlink(target, at); },
         "is a symbolic link"},
        {"dangling link", "quarn", [](auto& at, auto&) { create_directory_symlink("/nonexistent-quarn", at); },
         "is a symbolic link"},
        {"plain file", "quarn", [](auto& at, auto&) { testkit::write_file(at, ""); }, "is not a folder"},
        {"missing parent", "gone/quarn", [](auto&, auto&) {}, "cannot be created: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dir;
        auto target = dir.path() / "target";
        std::filesystem::create_directory(target);
        // A mode other than 0700, so that tightening the folder through the link would show in the
        // check at the end.
        ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
        auto folder = dir.path() / c.at;
        c.make(folder, target);
        auto refused = SingleInstance::acquire(folder, {});
        ASSERT_FALSE(refused);
        // Pins the path and the reason side by side, as in "<folder> is a symbolic link", so the
        // message names the place the user has to look at.
        EXPECT_THAT(refused.error(), testing::HasSubstr(folder.string() + " " + c.why));
        EXPECT_THAT(refused.error(), testing::HasSubstr("not starting"));
        // A lock or socket created through the link would land in here.
        EXPECT_TRUE(std::filesystem::is_empty(target));
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);
    }
}

TEST(SingleInstance, AFolderOfAnotherUserStopsTheStart) {
    // Giving a folder away takes root's rights, so an ordinary run skips this test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    testkit::TempDir dir;
    auto folder = dir.path() / "quarn";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    auto refused = SingleInstance::acquire(folder, {});
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), testing::HasSubstr("belongs to another user"));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Root could change this mode without an error, so finding 0755 shows that the ownership check
    // comes before any tightening.
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "someone else's folder is left as it is";
}

// A peer that connects and sends nothing, and one that stops half-way, are set aside while a later
// hand-over goes through on the same wake; the slow one completes when its rest arrives.
TEST(SingleInstance, PeersThatSendNothingOrHalfDoNotHoldUpAHandOver) {
    testkit::TempDir dir;
    auto folder = dir.path() / "run";
    auto first = SingleInstance::acquire(folder, {});
    ASSERT_TRUE(first) << first.error();
    // The order of connecting matters: these two queue up ahead of the real hand-over, so the
    // first instance has to get past both to reach it.
    RawPeer silent(folder);
    RawPeer slow(folder);
    ASSERT_TRUE(silent.connected() && slow.connected());
    std::string slow_text = encode_launch({.args = {"quarn://slow"}});
    // Five bytes leave the text incomplete; the rest is held back until the quick launch has been
    // taken.
    ASSERT_TRUE(slow.send(slow_text.substr(0, 5)));
    auto second = SingleInstance::acquire(folder, {.args = {"quarn://quick"}});
    ASSERT_TRUE(second) << second.error();
    ASSERT_EQ(second->role(), SingleInstance::Role::handed_over);

    ASSERT_TRUE(wakes(*first));
    // ElementsAre asks for exactly one launch, so the half-sent one must not be reported yet, not
    // even as an empty entry.
    EXPECT_THAT(args_of(first->take_hand_overs()), testing::ElementsAre(std::vector<std::string>{"quarn://quick"}));

    // Continues at byte 5, so the launch can be decoded only if the first instance kept the
    // earlier bytes between its two takes.
    ASSERT_TRUE(slow.send(slow_text.substr(5)));
    slow.finish();
    // No new connection was made since the last take. This wake has to come from the peer that was
    // set aside, so the watch must cover accepted peers as well as new ones.
    ASSERT_TRUE(wakes(*first));
    EXPECT_THAT(args_of(first->take_hand_overs()), testing::ElementsAre(std::vector<std::string>{"quarn://slow"}));
}

TEST(SingleInstance, ALockLeftByAnEndedInstanceIsTakenOver) {
    testkit::TempDir dir;
    auto folder = dir.path() / "run";
    {
        // The inner block ends this instance before the next acquire. If it were still alive, the
        // second call would hand over to it and not become the first.
        auto first = SingleInstance::acquire(folder, {});
        ASSERT_TRUE(first);
    }
    auto again = SingleInstance::acquire(folder, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->role(), SingleInstance::Role::first);
}

TEST(SingleInstance, AHolderThatTakesNoHandOverStillKeepsASecondAppFromStarting) {
    testkit::TempDir dir;
    auto folder = dir.path() / "run";
    // Made by hand because the lock file below needs its folder before any acquire has run.
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    // Holds the lock as a first instance would that never got to its socket.
    int held = ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file, not to the process, so it shuts out the acquire below
    // although both run in the same process. Closing the descriptor releases it, which is why that
    // waits until acquire has returned.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    auto second = SingleInstance::acquire(folder, {.args = {"--x"}});
    ::close(held);
    ASSERT_TRUE(second) << second.error();
    // A third outcome besides first and handed_over: the lock is taken, but no socket accepts the
    // launch. It is a value and not an error, so callers have to check the role.
    EXPECT_EQ(second->role(), SingleInstance::Role::held_elsewhere);
    EXPECT_EQ(second->watch_fd(), -1);
}

TEST(SingleInstance, HandOverTextRoundTripsAndRejectsOtherShapes) {
    // The second argument is outside ASCII, so the encoding must carry such text through
    // unchanged.
    SecondLaunch launch{.args = {"a", "ü"}, .cwd = "/w"};
    auto back = decode_launch(encode_launch(launch));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->args, launch.args);
    // In turn: no text at all, an array in place of the object, args that is no array, an element
    // that is no string, and args given twice. Many JSON readers quietly keep one of two equal
    // keys; here the text is refused.
    for (const char* bad : {"", "[]", R"({"args":"x"})", R"({"args":[1]})", R"({"args":[],"args":[]})"})
        EXPECT_FALSE(decode_launch(bad)) << bad;
}

TEST(XdgAutostart, EntryStartsTheAppWithAutostartAndCanBeRemoved) {
    testkit::TempHome home;
    auto path = host_gtk::autostart_entry_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, home.home() / ".config" / "autostart" / "quarn.desktop");
    EXPECT_EQ(host_gtk::autostart_enabled(), false);
    ASSERT_TRUE(host_gtk::enable_autostart("/opt/My Apps/quarn"));
    EXPECT_EQ(host_gtk::autostart_enabled(), true);
    // The space in the path makes the quotes necessary. The flag stands outside them, otherwise it
    // would be read as part of the program's name.
    EXPECT_THAT(testkit::read_file(*path), testing::HasSubstr("Exec=\"/opt/My Apps/quarn\" --autostart\n"));
    ASSERT_TRUE(host_gtk::disable_autostart());
    EXPECT_EQ(host_gtk::autostart_enabled(), false);
    EXPECT_TRUE(host_gtk::disable_autostart());  // already gone
}

TEST(XdgAutostart, LinkHandlerEntryNamesTheSchemeAndIsRewrittenOnlyWhenItChanged) {
    testkit::TempHome home;
    auto path = host_gtk::url_handler_entry_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->parent_path().filename(), "applications");
    ASSERT_TRUE(host_gtk::register_url_handler("/opt/quarn/quarn"));
    std::string text = testkit::read_file(*path);
    EXPECT_THAT(text, testing::HasSubstr("MimeType=x-scheme-handler/quarn;\n"));
    // %u is the desktop entry's placeholder for one URL: the desktop puts the clicked link there,
    // so it has to stay outside the quotes and unescaped.
    EXPECT_THAT(text, testing::HasSubstr("Exec=\"/opt/quarn/quarn\" %u\n"));
    auto before = std::filesystem::last_write_time(*path);
    ASSERT_TRUE(host_gtk::register_url_handler("/opt/quarn/quarn"));
    // An equal time stamp shows that the second registration left the file alone; comparing the
    // text would not tell a skipped write from an identical one.
    EXPECT_EQ(std::filesystem::last_write_time(*path), before);
    // A moved program is a real change, so the entry must follow it.
    ASSERT_TRUE(host_gtk::register_url_handler("/usr/bin/quarn"));
    EXPECT_THAT(testkit::read_file(*path), testing::HasSubstr("Exec=\"/usr/bin/quarn\" %u\n"));
}

// The entries already there stay as they were.
TEST(XdgAutostart, AProgramPathWithALineBreakWritesNoEntry) {
    testkit::TempHome home;
    ASSERT_TRUE(host_gtk::enable_autostart("/opt/quarn/quarn"));
    ASSERT_TRUE(host_gtk::register_url_handler("/opt/quarn/quarn"));
    auto autostart = testkit::read_file(*host_gtk::autostart_entry_path());
    auto handler = testkit::read_file(*host_gtk::url_handler_entry_path());
    // Desktop entries are read line by line, so the break in the first path would start an Exec
    // line of its own. The slash after \x7f is no hex digit and so ends that escape.
    for (const char* bad : {"/opt/q\nExec=/tmp/evil\n/quarn", "/opt/q\r/quarn", "/opt/q\t/quarn", "/opt/q\x7f/quarn"}) {
        SCOPED_TRACE(bad);
        // Both calls run while the list is built, before the first result is checked.
        for (auto& written : {host_gtk::enable_autostart(bad), host_gtk::register_url_handler(bad)}) {
            ASSERT_FALSE(written);
            EXPECT_THAT(written.error(), testing::HasSubstr("line break or control character"));
        }
    }
    // Compared with the bytes read before the loop, so a refusal must come before the existing
    // file is opened for writing.
    EXPECT_EQ(testkit::read_file(*host_gtk::autostart_entry_path()), autostart);
    EXPECT_EQ(testkit::read_file(*host_gtk::url_handler_entry_path()), handler);
}

TEST(XdgAutostart, ExecQuoting) {
    EXPECT_EQ(host_gtk::desktop_exec_quote("/a b/q"), "\"/a b/q\"");
    // A percent sign starts a placeholder in Exec, so a literal one is doubled.
    EXPECT_EQ(host_gtk::desktop_exec_quote("/50%/q"), "\"/50%%/q\"");
    EXPECT_EQ(host_gtk::desktop_exec_quote("/a\"$`/q"), "\"/a\\\"\\$\\`/q\"");
    // One backslash becomes four: the quoting of Exec doubles it, and the string escaping of the
    // desktop file doubles it again.
    EXPECT_EQ(host_gtk::desktop_exec_quote("/a\\b"), "\"/a\\\\\\\\b\"");
}

TEST(Bridge, MessageMustCarryTheKeyAndComeFromTheAppScheme) {
    std::string key = host_gtk::new_window_key();
    EXPECT_EQ(key.size(), 64u);
    EXPECT_NE(key, host_gtk::new_window_key());
    std::string wrong = key;
    // Swaps the last character for one that surely differs. The length stays 64, so nothing but a
    // comparison up to the end can tell the two keys apart.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    // uri is nullopt for a message whose sender's address is not known; that is refused even with
    // the right key.
    struct Case {
        std::string given;
        std::optional<std::string> uri;
        bool accepted;
    };
    for (const Case& c :
         {Case{key, "quarn-app://localhost/index.html", true}, Case{wrong, "quarn-app://localhost/index.html", false},
          Case{"", "quarn-app://localhost/index.html", false},
          Case{key.substr(0, 63), "quarn-app://localhost/index.html", false},
          Case{key, "http://127.0.0.1/index.html", false}, Case{key, "quarn://login", false},
          Case{key, std::nullopt, false}}) {
        // The view points into c, which outlives the call.
        std::optional<std::string_view> uri = c.uri ? std::optional<std::string_view>(*c.uri) : std::nullopt;
        EXPECT_EQ(host_gtk::message_is_from_app(key, c.given, uri, "quarn-app"), c.accepted) << c.uri.value_or("-");
    }
}

TEST(FrameworkCommands, PermissionSetAndOpenerScope) {
    EXPECT_TRUE(host_gtk::permission_granted("plugin:app|version", "main"));
    EXPECT_FALSE(host_gtk::permission_granted("plugin:app|version", "other"));
    // Asked for the main window, which does hold other permissions, so it is the command that gets
    // refused here.
    for (const char* refused : {"plugin:shell|execute", "plugin:shell|stdin_write", "plugin:window|start_dragging",
                                "plugin:shell|spawn", "plugin:fs|remove"})
        EXPECT_FALSE(host_gtk::permission_granted(refused, "main")) << refused;
    for (const char* url : {"https://x.example", "http://x", "mailto:a@b", "tel:123"})
        EXPECT_TRUE(host_gtk::opener_allows(url));
    // The app's own scheme is among the refused ones: its pages are not handed to an outside
    // program.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "quarn-app://localhost/", "ftp://x"})
        EXPECT_FALSE(host_gtk::opener_allows(url)) << url;
}

TEST(FrameworkCommands, ARestartComesBackShownAndWithoutTheDeepLinksItWasOpenedWith) {
    // Of three arguments one is left: the autostart flag and the link go, and whatever is neither
    // passes through.
    EXPECT_THAT(host_gtk::relaunch_args({"--autostart", "quarn://auth?code=once", "--verbose"}),
                testing::ElementsAre("--verbose"));
    EXPECT_THAT(host_gtk::relaunch_args({}), testing::IsEmpty());
}

TEST(FrameworkCommands, ASaveDialogForABareOrRelativeNameOpensUnderTheHomeFolder) {
    const std::filesystem::path home = "/home/ann";
    // A bare name has an empty parent. Joining that to the home would give "/home/ann/", which
    // does not compare equal to "/home/ann", so the result must carry no trailing slash.
    EXPECT_EQ(host_gtk::save_dialog_folder("quarn-session-x.md", home), home);
    EXPECT_EQ(host_gtk::save_dialog_folder("exports/a.json", home), home / "exports");
    // An absolute folder is kept and not placed under the home.
    EXPECT_EQ(host_gtk::save_dialog_folder("/tmp/out/a.json", home), std::filesystem::path("/tmp/out"));
}

TEST(AssetTable, ResolvesPathsAsTheFrameworkDoes) {
    // C++ has no empty arrays, hence one byte; the entries record a size of 0 and the lookup needs
    // just their paths.
    static const unsigned char bytes[] = {0};
    static const host_gtk::Asset entries[] = {
        {"/about.html", "text/html", bytes, 0},
        {"/assets/a.js", "text/javascript", bytes, 0},
        {"/docs/index.html", "text/html", bytes, 0},
        {"/index.html", "text/html", bytes, 0},
    };
    host_gtk::AssetTable table{entries, 4};
    EXPECT_STREQ(table.resolve("/")->path, "/index.html");
    EXPECT_STREQ(table.resolve("")->path, "/index.html");
    EXPECT_STREQ(table.resolve("/assets/a.js")->path, "/assets/a.js");
    // A path without an entry of its own is tried with ".html" added and as a folder with an
    // index.html.
    EXPECT_STREQ(table.resolve("/about")->path, "/about.html");
    EXPECT_STREQ(table.resolve("/docs")->path, "/docs/index.html");
    // The last resort is the start page, even for a name that looks like an image, so an unknown
    // path gives an entry and not null.
    EXPECT_STREQ(table.resolve("/missing.png")->path, "/index.html");
}

TEST(ContentPolicy, IsThePagesOwnLineAndOtherwiseTheFallback) {
    struct Case {
        const char* name;
        std::string stored;  // the policy file as the build wrote it; empty: the table has none
        std::string expected;
    };
    // Differs from every stored policy, so a result shows which of the two was chosen.
    const std::string fallback = "frame-src quarn-app:";
    const std::string policy = "default-src 'self'; connect-src 'self' http://127.0.0.1:47801";
    // One line end at the close is dropped, whether \n, \r\n or a lone \r. A line end further in
    // rejects the whole text: the valid first line before "Set-Cookie" is not salvaged, because
    // the value goes into a header where a break would start another one.
    const std::vector<Case> cases = {
        {"the page's policy", policy, policy},
        {"a trailing line end", policy + "\n", policy},
        {"a line end written as \\r\\n", policy + "\r\n", policy},
        {"a lone trailing \\r", policy + "\r", policy},
        {"a \\r inside the line", "default-src 'self';\r connect-src 'self'", fallback},
        {"no policy file", "", fallback},
        {"a second header smuggled in", policy + "\r\nSet-Cookie: a=b", fallback},
        {"only white space", " \n", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* data = reinterpret_cast<const unsigned char*>(c.stored.data());
        const host_gtk::Asset entries[] = {
            {"/content-security-policy.txt", "text/plain", data, c.stored.size()},
            {"/index.html", "text/html", data, 0},
        };
        // Starting at entries + 1 with a count of 1 leaves out the policy row, which gives a table
        // without that file.
        host_gtk::AssetTable table =
            c.stored.empty() ? host_gtk::AssetTable{entries + 1, 1} : host_gtk::AssetTable{entries, 2};
        EXPECT_EQ(host_gtk::page_policy(table, fallback), c.expected);
    }
}

TEST(ContentPolicy, TheFeedbackFrameDocumentAloneGetsItsOwnPolicy) {
    struct Case {
        const char* name;
        std::string frame_stored;  // empty: the table has no frame policy
        std::string frame_expected;
    };
    const std::string page = "default-src 'self'; script-src 'self'";
    const std::string frame = "default-src 'self' https://feedback.example; script-src 'self' https://feedback.example";
    const std::vector<Case> cases = {
        {"the frame's own policy", frame + "\n", frame},
        {"no frame policy: the page's, under which no outside script runs", "", page},
        {"a second header smuggled in", frame + "\r\nSet-Cookie: a=b", page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<host_gtk::Asset> entries = {
            {"/content-security-policy.txt", "text/plain", reinterpret_cast<const unsigned char*>(page.data()),
             page.size()},
            {"/feedback-frame.html", "text/html", nullptr, 0},
            {"/index.html", "text/html", nullptr, 0},
        };
        // The row goes in second, which keeps the entries in path order. It must happen before the
        // table is built, since inserting may move the vector's storage and the table holds a
        // pointer to it.
        if (!c.frame_stored.empty())
            entries.insert(entries.begin() + 1,
                           {"/feedback-frame.content-security-policy.txt", "text/plain",
                            reinterpret_cast<const unsigned char*>(c.frame_stored.data()), c.frame_stored.size()});
        host_gtk::AssetTable table{entries.data(), entries.size()};
        // The page policy exists in all three cases, so this fallback must not turn up in any
        // result.
        host_gtk::ContentPolicies policies = host_gtk::content_policies(table, "frame-src quarn-app:");
        EXPECT_EQ(policies.for_asset("/feedback-frame.html"), c.frame_expected);
        // The frame policy belongs to one exact path. The frame's script and the policy file
        // itself have similar names and still get the page's.
        for (const char* path :
             {"/index.html", "/assets/feedback-frame-abc.js", "/feedback-frame.content-security-policy.txt"})
            EXPECT_EQ(policies.for_asset(path), page) << path;
    }
}

TEST(AssetTable, DecodesStoredContentAndRefusesDamagedEntries) {
    // brotli.compress(b"<p>quarn</p>\n", quality=11) and of b"".
    const std::string good{11, 6, -128, 60, 112, 62, 113, 117, 97, 114, 110, 60, 47, 112, 62, 10, 3};
    // The braces make this one byte with the value 59, not 59 characters.
    const std::string empty{59};
    // 13 bytes, the number that the size errors below are built on: 14 recorded is one too many,
    // 12 one too few.
    const std::string content = "<p>quarn</p>\n";
    struct Case {
        std::string name;
        std::string stored;
        std::size_t decoded_size = 0;
        host_gtk::AssetEncoding encoding = host_gtk::AssetEncoding::brotli;
        std::optional<std::string> content;  // nullopt: refused
        std::string error = "";
    };
    // An entry passes if its stream is valid, complete, followed by nothing, and as long as
    // recorded. Stored bytes and content are told apart: empty content still takes one byte of
    // Brotli, so an entry with nothing stored counts as cut short.
    const std::vector<Case> cases = {
        {"a Brotli entry", good, content.size(), host_gtk::AssetEncoding::brotli, content},
        {"empty content", empty, 0, host_gtk::AssetEncoding::brotli, ""},
        {"an identity entry", content, content.size(), host_gtk::AssetEncoding::identity, content},
        {"bytes that are no Brotli stream", "\xff\xff\xff\xff", 4, host_gtk::AssetEncoding::brotli, std::nullopt,
         "not a valid Brotli stream"},
        {"a stream cut short", good.substr(0, 10), content.size(), host_gtk::AssetEncoding::brotli, std::nullopt,
         "cut short"},
        {"bytes after the stream", good + "x", content.size(), host_gtk::AssetEncoding::brotli, std::nullopt,
         "bytes follow"},
        {"recorded size too large", good, content.size() + 1, host_gtk::AssetEncoding::brotli, std::nullopt,
         "decodes to 13 bytes, not the recorded 14"},
        {"recorded size too small", good, content.size() - 1, host_gtk::AssetEncoding::brotli, std::nullopt,
         "more than its recorded 12 bytes"},
        {"nothing stored", "", content.size(), host_gtk::AssetEncoding::brotli, std::nullopt, "cut short"},
    };
    for (const auto& c : cases) {
        host_gtk::Asset asset{.path = "/x.html",
                              .content_type = "text/html",
                              .data = reinterpret_cast<const unsigned char*>(c.stored.data()),
                              .size = c.stored.size(),
                              .decoded_size = c.decoded_size,
                              .encoding = c.encoding};
        auto decoded = asset.decoded();
        // Tests whether content is expected at all, not whether it has any length: the
        // empty-content case holds an empty string and so belongs in this branch.
        if (c.content) {
            ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
            EXPECT_EQ(*decoded, *c.content) << c.name;
        } else {
            ASSERT_FALSE(decoded) << c.name;
            // The error begins with the entry's path, so a damaged asset can be found among many.
            EXPECT_THAT(decoded.error(), testing::StartsWith("/x.html: ")) << c.name;
            EXPECT_THAT(decoded.error(), testing::HasSubstr(c.error)) << c.name;
        }
    }
    // A buffer of the wrong length is refused before anything is written.
    host_gtk::Asset asset{.data = reinterpret_cast<const unsigned char*>(good.data()),
                          .size = good.size(),
                          .decoded_size = content.size(),
                          .encoding = host_gtk::AssetEncoding::brotli};
    // Four bytes where 13 are needed. The dots are a pattern that a partial decode would
    // overwrite, so finding them intact shows that the length was checked first.
    std::string small(4, '.');
    EXPECT_FALSE(asset.decode_into({reinterpret_cast<unsigned char*>(small.data()), small.size()}));
    EXPECT_EQ(small, "....");
}

}  // namespace
}  // namespace quarn
