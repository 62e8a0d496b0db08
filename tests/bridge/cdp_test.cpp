#include "bridge/cdp.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/process.hpp"
#include "shell/app_roots.hpp"
#include "support/fake_devtools.hpp"
#include "support/fake_http_server.hpp"
#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::bridge;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using testkit::PageFrame;
using Json = nlohmann::json;

namespace {

// The full-command-line pattern that pkill -f must get; it covers both app names, whichever of
// them is installed.
const std::string process_pattern = R"((Codex|ChatGPT)\.app/Contents/MacOS)";

template <typename Condition>
bool eventually(Condition condition) {
    // Sleeps for about ten seconds at most, then asks once more, so the result reflects the latest
    // state.
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
}

// An applications folder of our own, a recording `pkill` first on PATH (the real one never runs) and
// the pauses the driver asked for.
struct Machine {
    // Holds the applications folder and the start records, so each Machine begins with no app
    // installed and none started.
    testkit::TempDir dir;
    testkit::StandIns tools;
    std::vector<std::chrono::milliseconds> pauses;
    // Runs inside the driver's sleep, after the pause was recorded, so pauses.size() already
    // counts the current one.
    std::function<void()> on_pause;

    Machine() {
        tools.add("pkill");
        std::filesystem::create_directories(apps());
        shell::set_app_roots({.applications = apps()});
    }
    // The roots are set outside this object, so they are reset here; otherwise later tests would
    // look for apps in a folder that belonged to this Machine.
    ~Machine() { shell::set_app_roots({}); }

    std::filesystem::path apps() const { return dir.path() / "Applications"; }
    // Exists only once the app's script has finished writing, so its presence shows both that the
    // app ran and that the record is whole.
    std::filesystem::path started(const std::string& name) const { return dir.path() / ("started-" + name); }

    // The app's executable: records its arguments and what its standard input is, then ends.
    void add_app(const std::string& name) {
        // "Codex" becomes Applications/Codex.app/Contents/MacOS/Codex, the layout of a macOS app
        // bundle.
        auto executable = apps() / (name + ".app/Contents/MacOS") / name;
        std::filesystem::create_directories(executable.parent_path());
        auto record = started(name).string();
        // Arguments go one to a line, followed by the target of the standard input link. The
        // rename at the end keeps a waiting test from reading a half-written record.
        testkit::write_file(executable, "#!/bin/bash\n{ printf '%s\\n' \"$@\"; readlink /proc/self/fd/0; } >'" +
                                            record + ".tmp'; mv '" + record + ".tmp' '" + record + "'\n");
        ::chmod(executable.c_str(), 0755);
    }

    // The sleep function keeps a pointer to this Machine, so the settings must not be used after
    // it is gone. Fields not named here keep the driver's defaults, which the tests of pauses and
    // poll counts rely on.
    CdpSettings settings(std::uint16_t port) {
        return {.port = port, .sleep = [this](std::chrono::milliseconds pause) {
                    pauses.push_back(pause);
                    if (on_pause) on_pause();
                }};
    }
};

// A command without a method shows up as "?", so it fails a comparison of lists rather than going
// unnoticed.
std::vector<std::string> methods(const std::vector<Json>& commands) {
    std::vector<std::string> out;
    for (const auto& command : commands) out.push_back(command.value("method", "?"));
    return out;
}

// The outer result belongs to the protocol reply, the inner one is the evaluated object. The type
// says "string" whatever the value is, so a test can send a value that doesn't match it.
Json reply_with_value(std::uint64_t id, const Json& value) {
    return Json{{"id", id}, {"result", {{"result", {{"type", "string"}, {"value", value}}}}}};
}

}  // namespace

TEST(CodexCdpUp, OnlyAnExact200Counts) {
    // 204 is a success in HTTP terms but still doesn't count as the endpoint being up.
    for (int status : {200, 204, 404, 500}) {
        SCOPED_TRACE(status);
        testkit::FakeDevtools devtools;
        devtools.set_version_status(status);
        EXPECT_EQ(codex_cdp_up({.port = devtools.port()}), status == 200);
    }
    // With no listener at all, the probe has to answer false as well.
    EXPECT_FALSE(codex_cdp_up({.port = static_cast<std::uint16_t>(testkit::unused_loopback_port())}));
}

TEST(CdpPageWs, TheFirstPageTargetDecides) {
    testkit::FakeDevtools devtools;
    // The fake's port differs from run to run, and an address is accepted only on that port, so
    // the targets have to be built around it.
    const std::string port = std::to_string(devtools.port());
    const std::string page = devtools.page_url();
    const std::string other = "ws://127.0.0.1:" + port + "/devtools/page/other";
    struct Case {
        const char* name;
        std::string targets;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"one page", R"([{"type":"page","webSocketDebuggerUrl":")" + page + R"("}])", page},
        {"other kinds first",
         R"([{"type":"browser_ui","webSocketDebuggerUrl":")" + other +
             R"("},{"type":"Page"},7,)"
             R"({"type":"page","webSocketDebuggerUrl":")" +
             page + R"("}])",
         page},
        {"localhost", R"([{"type":"page","webSocketDebuggerUrl":"ws://localhost:)" + port + R"(/p"}])",
         "ws://localhost:" + port + "/p"},
        {"first page without an address, a later one with",
         R"([{"type":"page"},{"type":"page","webSocketDebuggerUrl":")" + page + R"("}])", std::nullopt},
        {"address not a text", R"([{"type":"page","webSocketDebuggerUrl":5}])", std::nullopt},
        {"an object instead of a list", R"({"type":"page","webSocketDebuggerUrl":")" + page + R"("})", std::nullopt},
        {"no page", R"([{"type":"service_worker","webSocketDebuggerUrl":")" + other + R"("}])", std::nullopt},
        {"empty list", "[]", std::nullopt},
        {"not JSON", "[{", std::nullopt},
        {"another host", R"([{"type":"page","webSocketDebuggerUrl":"ws://192.0.2.7:)" + port + R"(/p"}])",
         std::nullopt},
        {"another port", R"([{"type":"page","webSocketDebuggerUrl":"ws://127.0.0.1:9/p"}])", std::nullopt},
        {"no port", R"([{"type":"page","webSocketDebuggerUrl":"ws://127.0.0.1/p"}])", std::nullopt},
        {"wss", R"([{"type":"page","webSocketDebuggerUrl":"wss://127.0.0.1:)" + port + R"(/p"}])", std::nullopt},
        {"user information", R"([{"type":"page","webSocketDebuggerUrl":"ws://x@127.0.0.1:)" + port + R"(/p"}])",
         std::nullopt},
        {"a web address", R"([{"type":"page","webSocketDebuggerUrl":"http://127.0.0.1:)" + port + R"(/p"}])",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One fake serves all the cases, so its target list is replaced before each call.
        devtools.set_targets(c.targets);
        EXPECT_EQ(cdp_page_ws({.port = devtools.port()}), c.expected);
    }
    EXPECT_EQ(cdp_page_ws({.port = static_cast<std::uint16_t>(testkit::unused_loopback_port())}), std::nullopt);
}

TEST(CdpCmd, WaitsForItsOwnReply) {
    // The unusable ids among the cases are near misses of this one: 6, -5, the text "5" and 5.5.
    constexpr std::uint64_t id = 5;
    auto events = [](int n) { return std::vector<PageFrame>(n, PageFrame::event("Page.frameNavigated")); };
    // Takes the frames by value and hands back the longer list, so a case can be written as n
    // events followed by the reply.
    auto then = [](std::vector<PageFrame> frames, PageFrame last) {
        frames.push_back(std::move(last));
        return frames;
    };
    struct Case {
        const char* name;
        std::vector<PageFrame> frames;
        std::optional<Json> expected;
        // Ample for cases in which the fake answers; only the silent page sets its own, since it
        // has to sit out the whole limit.
        std::chrono::milliseconds limit = 5s;
    };
    // At most 50 messages are read. After 49 events the reply is the 50th and is found; after 50
    // it would be the 51st and the result is empty. A ping or a binary frame ends the wait even
    // though the reply follows. An error reply still counts as a reply and gives a null Json,
    // which differs from the empty optional for no reply.
    const Case cases[] = {
        {"the reply", {PageFrame::reply(id, {{"v", 1}})}, Json{{"v", 1}}},
        {"events, other ids and other texts skipped",
         {PageFrame::event("Runtime.consoleAPICalled"), PageFrame::text("not json"), PageFrame::text("[5]"),
          PageFrame::text(R"({"id":6,"result":1})"), PageFrame::text(R"({"id":-5,"result":1})"),
          PageFrame::text(R"({"id":"5","result":1})"), PageFrame::text(R"({"id":5.5,"result":1})"),
          PageFrame::reply(id, 2)},
         Json(2)},
        {"an error and no result is a null result",
         {PageFrame::text(R"({"id":5,"error":{"code":-32000}})")},
         Json(nullptr)},
        {"49 messages, then the reply", then(events(49), PageFrame::reply(id, 3)), Json(3)},
        {"50 messages, then the reply", then(events(50), PageFrame::reply(id, 3)), std::nullopt},
        {"a ping first", {PageFrame::ping(), PageFrame::reply(id)}, std::nullopt},
        {"a binary frame first", {PageFrame::binary("{\"id\":5}"), PageFrame::reply(id)}, std::nullopt},
        {"a page that never answers", {}, std::nullopt, 100ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case keeps frames left unread by one case, and the recorded
        // commands, out of the next.
        testkit::FakeDevtools devtools;
        devtools.on_command([&](const Json&) { return c.frames; });
        auto page = websocket::Connection::open(devtools.page_url());
        ASSERT_TRUE(page) << page.error();
        EXPECT_EQ(cdp_cmd(*page, id, "Runtime.evaluate", {{"expression", "1"}}, c.limit), c.expected);
        // The command goes out once and unchanged, also in the cases where no usable reply comes.
        EXPECT_THAT(devtools.commands(),
                    ElementsAre(Json{{"id", id}, {"method", "Runtime.evaluate"}, {"params", {{"expression", "1"}}}}));
    }
}

TEST(CdpCmd, NeverReadsTheFiftyFirstMessage) {
    testkit::FakeDevtools devtools;
    devtools.on_command([](const Json&) {
        // The events use up the whole budget of 50, which leaves the reply as the next message on
        // the socket.
        std::vector<PageFrame> frames(50, PageFrame::event("Network.dataReceived"));
        frames.push_back(PageFrame::reply(1));
        return frames;
    });
    auto page = websocket::Connection::open(devtools.page_url());
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(cdp_cmd(*page, 1, "Page.enable", Json::object(), 5s), std::nullopt);
    // Reading on from the same connection gets the reply with id 1, which shows that cdp_cmd
    // stopped after 50 messages rather than reading one more and dropping it.
    auto next = page->read(5s);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(Json::parse(next->payload)["id"], 1);
}

TEST(CdpSendText, FocusesInsertsAndPressesEnter) {
    Machine machine;
    testkit::FakeDevtools devtools;
    // If this text were pasted into a script, its quote and bracket would close the call and run
    // the alert.
    const std::string text = "你好 👋 \"'); alert(1); //";
    ASSERT_TRUE(cdp_send_text(text, machine.settings(devtools.port())));

    // The whole exchange uses one socket, which is closed with a proper handshake.
    auto sessions = devtools.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].closing_handshake);
    const auto& commands = sessions[0].commands;
    ASSERT_THAT(methods(commands), ElementsAre("Runtime.evaluate", "Input.insertText", "Input.dispatchKeyEvent",
                                               "Input.dispatchKeyEvent"));
    // Ids count up from 1 in the order of sending, so the insert is 2; tests that script a reply
    // to the insert by hand depend on that.
    for (std::size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i]["id"], i + 1);
    // The text goes only where the page cannot run it.
    ASSERT_EQ(commands[0]["params"].size(), 1u);
    EXPECT_THAT(commands[0]["params"]["expression"].get<std::string>(),
                AllOf(HasSubstr(".ProseMirror"), Not(HasSubstr("alert"))));
    // The text is a plain parameter of the insert command, compared whole, so nothing may be
    // escaped, trimmed or added.
    EXPECT_EQ(commands[1]["params"], (Json{{"text", text}}));
    // Commands 2 and 3 are the press and the release of the same key, and differ only in their
    // type.
    for (auto [i, type] : {std::pair{2, "keyDown"}, {3, "keyUp"}})
        EXPECT_EQ(commands[i]["params"], (Json{{"type", type},
                                               {"key", "Enter"},
                                               {"code", "Enter"},
                                               {"windowsVirtualKeyCode", 13},
                                               {"nativeVirtualKeyCode", 13}}));
    // These are the driver's default pauses; they are recorded here, so the test doesn't wait for
    // them.
    EXPECT_THAT(machine.pauses, ElementsAre(200ms, 250ms));
}

TEST(CdpSendText, HowThePageAnswersDecides) {
    // Builds a page script that gives every command an empty reply with its own id, except the
    // named method, which gets the frames in instead. An empty list means silence. Both arguments
    // are captured by value because the script outlives this call.
    auto answer_all_but = [](std::string method, std::vector<PageFrame> instead) {
        return [method, instead](const Json& command) {
            if (command["method"] == method) return instead;
            return std::vector<PageFrame>{PageFrame::reply(command["id"].get<std::uint64_t>())};
        };
    };
    struct Case {
        const char* name;
        std::string text;
        testkit::PageScript script;
        bool succeeds;
        std::vector<std::string> sent;
    };
    const std::vector<std::string> all = {"Runtime.evaluate", "Input.insertText", "Input.dispatchKeyEvent",
                                          "Input.dispatchKeyEvent"};
    // Only the insert decides: it needs a reply, and even an error will do. Silence on the focus
    // or the keys changes nothing. When the insert gets no usable reply, the key events aren't
    // sent, so Enter is never pressed on text that may not be there. The method "-" matches no
    // command, so there every one is answered.
    const Case cases[] = {
        {"an empty text is still typed", "", answer_all_but("-", {}), true, all},
        {"the insert answered with an error", "x",
         answer_all_but("Input.insertText", {PageFrame::text(R"({"id":2,"error":{"message":"no"}})")}), true, all},
        {"the focus never answered", "x", answer_all_but("Runtime.evaluate", {}), true, all},
        {"the keys never answered", "x", answer_all_but("Input.dispatchKeyEvent", {}), true, all},
        {"the insert never answered",
         "x",
         answer_all_but("Input.insertText", {}),
         false,
         {"Runtime.evaluate", "Input.insertText"}},
        {"a ping before the insert's reply",
         "x",
         answer_all_but("Input.insertText", {PageFrame::ping(), PageFrame::reply(2)}),
         false,
         {"Runtime.evaluate", "Input.insertText"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        testkit::FakeDevtools devtools;
        devtools.on_command(c.script);
        // Only the reply limit is changed; the pauses still go to the Machine and cost no time.
        auto settings = machine.settings(devtools.port());
        // Long enough for any answer to come, short enough for the silent cases.
        settings.reply_limit = 1s;
        auto sent = cdp_send_text(c.text, settings);
        if (c.succeeds) {
            EXPECT_TRUE(sent) << sent.error();
        } else {
            ASSERT_FALSE(sent);
            EXPECT_EQ(sent.error(), insert_text_error);
        }
        auto sessions = devtools.sessions();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(methods(sessions[0].commands), c.sent);
        // The insert is the second command in every case, the failing ones included, and an empty
        // text is sent as it is.
        EXPECT_EQ(sessions[0].commands[1]["params"], (Json{{"text", c.text}}));
        // A failed insert drops the socket; a success says goodbye.
        EXPECT_EQ(sessions[0].closing_handshake, c.succeeds);
    }
}

TEST(CdpSendText, NothingIsTypedWithoutALocalPage) {
    struct Case {
        const char* name;
        std::function<void(testkit::FakeDevtools&)> setup;
        std::string error;
    };
    const Case cases[] = {
        {"no page target", [](auto& d) { d.set_targets("[]"); }, std::string(cdp_unreachable_error)},
        {"a page on another host",
         [](auto& d) {
             d.set_targets(R"([{"type":"page","webSocketDebuggerUrl":"ws://192.0.2.7:)" + std::to_string(d.port()) +
                           R"(/p"}])");
         },
         std::string(cdp_unreachable_error)},
        {"the upgrade redirected off the origin",
         [](auto& d) {
             d.redirect("/devtools/page/fake", "ws://localhost:" + std::to_string(d.port()) + "/devtools/page/fake");
         },
         std::string(cdp_connect_error_prefix)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        testkit::FakeDevtools devtools;
        c.setup(devtools);
        auto sent = cdp_send_text("secret words", machine.settings(devtools.port()));
        ASSERT_FALSE(sent);
        // A prefix match serves both kinds of error: the unreachable message is a whole text,
        // while the connection message goes on with a cause.
        EXPECT_THAT(sent.error(), StartsWith(c.error));
        // No session means that no page socket was opened, so the text can't have reached the
        // fake.
        EXPECT_THAT(devtools.sessions(), IsEmpty());
    }
    auto down = cdp_send_text("x", {.port = static_cast<std::uint16_t>(testkit::unused_loopback_port())});
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error(), cdp_unreachable_error);
}

TEST(CdpSendText, AConnectionFailureCarriesItsCause) {
    testkit::FakeDevtools devtools;
    // Four redirects in a row, all within the fake's own origin, so the attempt doesn't fail for
    // leaving it. The cause behind the fixed prefix must mention the redirects.
    devtools.redirect("/devtools/page/fake", "/a");
    devtools.redirect("/a", "/b");
    devtools.redirect("/b", "/c");
    devtools.redirect("/c", "/d");
    auto sent = cdp_send_text("x", {.port = devtools.port()});
    ASSERT_FALSE(sent);
    EXPECT_THAT(sent.error(), AllOf(StartsWith("CDP 连接失败: "), HasSubstr("redirects")));
}

TEST(CdpReadThread, ReadsTheTextsTheReadScriptReturns) {
    struct Case {
        const char* name;
        std::optional<Json> reply;  // none: the page never answers
        std::vector<std::string> expected;
    };
    // The script's value has to be a text that itself holds a JSON list of texts. A real array is
    // refused, and so is a text that parses to something else. One wrong element empties the whole
    // result: ["a",1] gives nothing rather than "a". A missing value, an error and silence all
    // come out as an empty thread too.
    const Case cases[] = {
        {"texts", reply_with_value(1, R"(["first","第二 👋"])"), {"first", "第二 👋"}},
        {"none", reply_with_value(1, "[]"), {}},
        {"a value that is not a text", reply_with_value(1, Json::array({"a"})), {}},
        {"a text that is not a list", reply_with_value(1, R"("a")"), {}},
        {"a list with a number", reply_with_value(1, R"(["a",1])"), {}},
        {"a text that is not JSON", reply_with_value(1, "[\"a\""), {}},
        {"no result", Json{{"id", 1}, {"error", {{"message", "x"}}}}, {}},
        {"no value", Json{{"id", 1}, {"result", {{"result", {{"type", "undefined"}}}}}}, {}},
        {"no reply", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::FakeDevtools devtools;
        devtools.on_command([&](const Json&) {
            // An empty frame list leaves the command unanswered, so that case lasts until the
            // one-second limit.
            if (!c.reply) return std::vector<PageFrame>{};
            return std::vector<PageFrame>{PageFrame::text(c.reply->dump())};
        });
        EXPECT_EQ(cdp_read_thread({.port = devtools.port(), .reply_limit = 1s}), c.expected);
        auto sessions = devtools.sessions();
        ASSERT_EQ(sessions.size(), 1u);
        // The goodbye is sent whatever the reply was, even after none; a failed insert in
        // cdp_send_text, by contrast, drops the socket.
        EXPECT_TRUE(sessions[0].closing_handshake);
        ASSERT_EQ(sessions[0].commands.size(), 1u);
        const auto& command = sessions[0].commands[0];
        EXPECT_EQ(command["method"], "Runtime.evaluate");
        // Without this flag DevTools may answer with a reference to an object in the page instead
        // of the value.
        EXPECT_EQ(command["params"]["returnByValue"], true);
        EXPECT_THAT(command["params"]["expression"].get<std::string>(), HasSubstr("[data-message-author-role]"));
    }
}

TEST(CdpReadThread, EmptyWithoutALocalPage) {
    testkit::FakeDevtools devtools;
    // The host is local but port 9 isn't the fake's, so the address is refused and no connection
    // is made.
    devtools.set_targets(R"([{"type":"page","webSocketDebuggerUrl":"ws://127.0.0.1:9/p"}])");
    EXPECT_THAT(cdp_read_thread({.port = devtools.port()}), IsEmpty());
    EXPECT_THAT(devtools.sessions(), IsEmpty());
}

TEST(EnsureCodexCdp, AnEndpointThatAnswersIsLeftAlone) {
    Machine machine;
    // The app is installed, so it is the answering endpoint, not a missing app, that keeps the
    // driver from starting anything.
    machine.add_app("Codex");
    testkit::FakeDevtools devtools;
    EXPECT_TRUE(ensure_codex_cdp(machine.settings(devtools.port())));
    // The probe comes before pkill: a running Codex with a working endpoint must not be ended.
    EXPECT_THAT(machine.tools.calls("pkill"), IsEmpty());
    EXPECT_THAT(machine.pauses, IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(machine.started("Codex")));
}

TEST(EnsureCodexCdp, WithoutAnAppItEndsCodexPausesAndGivesUp) {
    Machine machine;
    testkit::FakeDevtools devtools;
    // The listener is there, but 404 counts as down, so the driver goes on to end Codex.
    devtools.set_version_status(404);
    EXPECT_FALSE(ensure_codex_cdp(machine.settings(devtools.port())));
    EXPECT_THAT(machine.tools.calls("pkill"), ElementsAre(ElementsAre("-f", process_pattern)));
    // The pause after pkill comes even when no app is found. No polling follows, which is why the
    // single request below is the first probe.
    EXPECT_THAT(machine.pauses, ElementsAre(800ms));
    EXPECT_EQ(devtools.http_requests("/json/version"), 1u);
}

TEST(EnsureCodexCdp, StartsTheAppWithTheDebuggingPort) {
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        std::string started;
    };
    // The installation order in the last case is ChatGPT first, so Codex must win by the driver's
    // preference, not by the order of creation.
    const Case cases[] = {
        {"Codex", {"Codex"}, "Codex"},
        {"ChatGPT", {"ChatGPT"}, "ChatGPT"},
        {"both: Codex first", {"ChatGPT", "Codex"}, "Codex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        for (const auto& name : c.installed) machine.add_app(name);
        testkit::FakeDevtools devtools;
        // The endpoint never comes up, so the driver has to use all its polls before it gives up.
        devtools.set_version_status(500);
        EXPECT_FALSE(ensure_codex_cdp(machine.settings(devtools.port())));
        EXPECT_THAT(machine.tools.calls("pkill"), ElementsAre(ElementsAre("-f", process_pattern)));
        std::vector<std::chrono::milliseconds> expected_pauses{800ms};
        // After the 800 ms that follow pkill come 20 polls, each after a pause of 500 ms. With the
        // probe at the start that makes 21 requests. The nominal 10.8 seconds are only recorded.
        expected_pauses.insert(expected_pauses.end(), 20, 500ms);
        EXPECT_EQ(machine.pauses, expected_pauses);
        EXPECT_EQ(devtools.http_requests("/json/version"), 21u);

        // The app runs as a process of its own and may still be writing its record when the driver
        // returns.
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(machine.started(c.started)); }));
        // The port option is the only argument, and the second line shows that standard input is
        // /dev/null rather than the one of the caller.
        EXPECT_THAT(testkit::read_lines(machine.started(c.started)),
                    ElementsAre("--remote-debugging-port=" + std::to_string(devtools.port()), "/dev/null"));
        // Where both apps are installed, only the preferred one may have left a record.
        for (const auto& name : c.installed) {
            if (name != c.started) {
                EXPECT_FALSE(std::filesystem::exists(machine.started(name)));
            }
        }
    }
}

TEST(EnsureCodexCdp, AnswersTrueAsSoonAsTheEndpointComesUp) {
    Machine machine;
    machine.add_app("Codex");
    testkit::FakeDevtools devtools;
    devtools.set_version_status(404);
    machine.on_pause = [&] {
        // The fourth pause is the one before the third poll: 800 ms after pkill, then three times
        // 500 ms. The endpoint turns good during it, so that poll must be the last.
        if (machine.pauses.size() == 4) devtools.set_version_status(200);
    };
    EXPECT_TRUE(ensure_codex_cdp(machine.settings(devtools.port())));
    EXPECT_THAT(machine.pauses, ElementsAre(800ms, 500ms, 500ms, 500ms));
    // One probe at the start and one after each 500 ms pause; none directly after the 800 ms.
    EXPECT_EQ(devtools.http_requests("/json/version"), 4u);
}

// Another program of the user's took the DevTools port first: it may answer like a browser, but what
// the user types never goes there (nor is the conversation asked of it).
TEST(CdpListener, AStrangersListenerGetsNothing) {
    Machine m;
    auto log = m.dir.path() / "accepted";
    auto port_file = m.dir.path() / "port";
    // The shell hands over the script as $0 and the two paths as $1 and $2, so argv[1] is the log
    // and argv[2] the port file. The system picks a free port, and the port and process id are
    // renamed into place as one whole file. Each accepted connection adds an x to the log, which
    // doesn't exist before the first.
    const std::string script =
        "import socket,sys\n"
        "s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(('127.0.0.1',0)); s.listen(8)\n"
        "open(sys.argv[2]+'.tmp','w').write('%d %d' % (s.getsockname()[1], __import__('os').getpid()))\n"
        "__import__('os').rename(sys.argv[2]+'.tmp', sys.argv[2])\n"
        "while True:\n"
        "  c,_=s.accept(); open(sys.argv[1],'a').write('x'); c.close()\n";
    // Started by a shell that leaves at once, so the listener is no process of this one's.
    auto shell = process::spawn_detached(
        {"sh", "-c", "python3 -c \"$0\" \"$1\" \"$2\" & exit 0", script, log.string(), port_file.string()});
    ASSERT_TRUE(shell) << shell.error();
    // The shell's start says nothing about the listener; the port file appears only after it is
    // bound and listening.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(port_file); }));
    std::istringstream written(testkit::read_file(port_file));
    unsigned port = 0;
    pid_t pid = 0;
    written >> port >> pid;
    // A failed read leaves 0 here, and kill with 0 at the end would signal the test's own process
    // group.
    ASSERT_GT(pid, 0);

    auto sent = cdp_send_text("secret plans", m.settings(static_cast<std::uint16_t>(port)));
    ASSERT_FALSE(sent);
    // The error is the same as for a port where nothing answers.
    EXPECT_EQ(sent.error(), cdp_unreachable_error);
    EXPECT_THAT(cdp_read_thread(m.settings(static_cast<std::uint16_t>(port))), IsEmpty());
    // The log is created by the first accept, so its absence shows that not even an HTTP probe
    // reached the listener: the refusal has to come before connecting.
    EXPECT_FALSE(std::filesystem::exists(log)) << "the stranger was connected to";
    ::kill(pid, SIGKILL);
}
