// The DevTools driver against a real browser: the Codex executable of a fake applications folder
// starts Debian's chromium, headless with a throw-away profile, on a page whose composer turns Enter
// into a message bubble. These tests bind the fixed DevTools port, each in a network of its own.
#include <signal.h>
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "bridge/cdp.hpp"
#include "shell/app_roots.hpp"
#include "support/private_network_test.hpp"
#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::bridge;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Json = nlohmann::json;

namespace {

// With the default 6000 tries of 10 ms this sleeps for about a minute at most. The last call
// decides, so a condition that turns true during the final sleep still counts.
template <typename Condition>
bool eventually(Condition condition, int tries = 6000) {
    for (int i = 0; i < tries && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
}

// Signal 0 only asks whether the group exists. An error other than ESRCH, such as EPERM, still
// means that some process is there.
bool group_alive(pid_t group) {
    return ::kill(-group, 0) == 0 || errno != ESRCH;
}

// Each test gets its own browser: SetUp lets the driver start it through the fake Codex script,
// and TearDown ends it by the process id which that script left behind.
class ChromiumCodex : public testkit::PrivateNetworkTest {
protected:
    void SetUp() override {
        PrivateNetworkTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before a browser is started on a network that isn't ready.
        if (HasFatalFailure()) return;
        m_tools.add("pkill");
        auto executable = m_home.root() / "Applications/Codex.app/Contents/MacOS/Codex";
        std::filesystem::create_directories(executable.parent_path());
        // The shell writes its own process id and then execs chromium, which keeps that id. "$@"
        // passes on the arguments the driver gives, the debugging port among them.
        testkit::write_file(
            executable,
            "#!/bin/bash\n"
            "echo $$ >'" +
                pid_file().string() +
                "'\n"
                "exec chromium --headless=new --no-sandbox --disable-gpu --no-first-run "
                "--no-default-browser-check --disable-extensions --password-store=basic --user-data-dir='" +
                (m_home.root() / "profile").string() + "' \"$@\" 'file://" + QUARN_BRIDGE_FIXTURES +
                "/composer.html'\n");
        ::chmod(executable.c_str(), 0755);
        shell::set_app_roots({.applications = m_home.root() / "Applications"});

        ASSERT_FALSE(codex_cdp_up()) << "something else answers on the DevTools port";
        // A loaded machine can take chromium longer to come up than a desktop takes Codex.
        ASSERT_TRUE(ensure_codex_cdp({.polls = 120}));
        // The endpoint can answer before the page has loaded, so wait for the composer too. A
        // failed evaluate is an empty optional, which compares unequal to true and is simply tried
        // again.
        ASSERT_TRUE(eventually([&] {
            return evaluate("document.readyState === 'complete' && !!document.querySelector('.ProseMirror')") ==
                   Json(true);
        }));
    }

    void TearDown() override {
        shell::set_app_roots({});
        // No file means the script never ran, so there is no group to end.
        if (!std::filesystem::exists(pid_file())) return;
        // The script became chromium, the leader of a session of its own: its group holds every helper.
        pid_t group = std::stoi(testkit::read_file(pid_file()));
        ::kill(-group, SIGTERM);
        // SIGKILL comes only after the full wait for a normal exit, and the check below then waits
        // again for the group to vanish.
        if (!eventually([&] { return !group_alive(group); })) ::kill(-group, SIGKILL);
        EXPECT_TRUE(eventually([&] { return !group_alive(group); })) << "a browser process was left";
    }

    std::filesystem::path pid_file() const { return m_home.root() / "codex.pid"; }

    // The value of a page expression, through a page socket of the test's own.
    std::optional<Json> evaluate(const std::string& expression) {
        auto address = cdp_page_ws();
        if (!address) return std::nullopt;
        auto page = websocket::Connection::open(*address);
        if (!page) return std::nullopt;
        // Each call opens a fresh socket, so id 1 can't be mistaken for an earlier command's
        // reply.
        auto reply = cdp_cmd(*page, 1, "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, 10s);
        page->close();
        if (!reply || !reply->contains("result")) return std::nullopt;
        // An expression without a value, such as undefined, gives a null Json, while an empty
        // optional means that the page could not be asked.
        return (*reply)["result"].value("value", Json());
    }

    testkit::TempHome m_home;
    testkit::StandIns m_tools;
};

}  // namespace

TEST_F(ChromiumCodex, StartsFromAStoppedStateAndTypesIntoTheComposer) {
    // This one call comes from SetUp, where the driver found nothing answering on the port.
    EXPECT_THAT(m_tools.calls("pkill"), ElementsAre(ElementsAre("-f", R"((Codex|ChatGPT)\.app/Contents/MacOS)")));
    ASSERT_TRUE(cdp_send_text("hello"));
    auto thread = cdp_read_thread();
    ASSERT_FALSE(thread.empty());
    EXPECT_EQ(thread.back(), "hello");

    // Up now: nothing is ended or started again.
    EXPECT_TRUE(ensure_codex_cdp());
    EXPECT_EQ(m_tools.calls("pkill").size(), 1u);
}

// Covers multi-byte text, an emoji with a skin-tone modifier, and quotes and tags that would break
// out of a script or markup if the text were pasted into either.
TEST_F(ChromiumCodex, TextsArriveIntact) {
    for (const char* text : {"你好，世界", "emoji 👋🏽 and 🚀", "quotes \" ' ` and </div><script>x()</script>"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(cdp_send_text(text));
        auto thread = cdp_read_thread();
        ASSERT_FALSE(thread.empty());
        EXPECT_EQ(thread.back(), text);
    }
}

// The page counts the Enter and adds a bubble, but a bubble without text is left out of the
// thread.
TEST_F(ChromiumCodex, AnEmptyTextStillPressesEnter) {
    ASSERT_TRUE(cdp_send_text(""));
    EXPECT_EQ(evaluate("document.body.dataset.enters"), Json("1"));
    EXPECT_EQ(evaluate("document.querySelectorAll('[data-message-author-role]').length"), Json(1));
    EXPECT_TRUE(cdp_read_thread().empty());
}

TEST_F(ChromiumCodex, TheThreadIsTheLastTwelveWithRepeatsOnce) {
    const CdpSettings quick{.focus_pause = 0ms, .insert_pause = 0ms};
    std::vector<std::string> sent;
    for (int i = 1; i <= 13; ++i) {
        // m5 and m12 go out twice in a row, which makes 15 bubbles. Repeats must be dropped before
        // the last twelve are taken: cutting first would keep m4 to m13, only ten texts, instead
        // of m2 to m13.
        sent.push_back("m" + std::to_string(i));
        if (i == 5 || i == 12) sent.push_back(sent.back());
    }
    for (const auto& text : sent) ASSERT_TRUE(cdp_send_text(text, quick)) << text;
    std::vector<std::string> expected;
    for (int i = 2; i <= 13; ++i) expected.push_back("m" + std::to_string(i));
    EXPECT_THAT(cdp_read_thread(), ElementsAreArray(expected));
}

TEST_F(ChromiumCodex, WithoutAuthorRolesTheOutermostMessageBlocksAreRead) {
    // The trailing 1 is the value of the whole expression, so the markup isn't sent back. The
    // nested markdown blocks must not be read a second time, the repeated "second" counts once,
    // and the blank message is dropped.
    ASSERT_TRUE(evaluate(R"(document.getElementById('thread').innerHTML =
        '<div class="message-row"><div class="markdown">first</div></div>' +
        '<div class="markdown-body">second</div><div class="markdown-body">second</div>' +
        '<div class="message"> </div><section class="chat-message"><p class="markdown">third</p></section>', 1)"));
    EXPECT_THAT(cdp_read_thread(), ElementsAre("first", "second", "third"));
}
