#include "bridge/relay.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "account/keychain.hpp"
#include "commands/dispatcher.hpp"
#include "commands/relay_state.hpp"
#include "platform/thread.hpp"
#include "support/fake_devtools.hpp"
#include "support/fake_host.hpp"
#include "support/fake_relay.hpp"
#include "support/memory_secret_store.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::bridge;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testkit::PageFrame;
using Json = nlohmann::json;

namespace {

// The texts the page was asked to insert, in order.
std::vector<std::string> inserted(const testkit::FakeDevtools& devtools) {
    std::vector<std::string> texts;
    for (const auto& command : devtools.commands())
        if (command.value("method", "") == "Input.insertText") texts.push_back(command["params"].value("text", "?"));
    return texts;
}

std::size_t enters(const testkit::FakeDevtools& devtools) {
    std::size_t count = 0;
    for (const auto& command : devtools.commands())
        if (command.value("method", "") == "Input.dispatchKeyEvent" && command["params"].value("type", "") == "keyDown")
            ++count;
    return count;
}

// A signed-in machine of its own, a fake page to type into and a relay service to connect to; every
// loop it started has ended before the fakes go.
struct World {
    testkit::TempHome home;
    std::shared_ptr<testkit::MemorySecretStore> store = std::make_shared<testkit::MemorySecretStore>();
    testkit::FakeDevtools devtools;
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> pauses;
    std::function<void()> on_pause;
    RelaySettings settings;

    World() {
        account::set_secret_store(store);
        settings.cdp = {.port = devtools.port(), .sleep = [](std::chrono::milliseconds) {}};
        settings.sleep = [this](std::chrono::milliseconds pause) {
            std::function<void()> hook;
            {
                std::lock_guard lock(mutex);
                pauses.push_back(pause);
                hook = on_pause;
            }
            if (hook) hook();
        };
    }
    ~World() {
        relay_stop();
        EXPECT_TRUE(relay_wait_loops_ended(10s));
        EXPECT_TRUE(wait_for_started_threads(10s)) << "a relay thread outlives the test";
        account::set_secret_store(nullptr);
    }

    void start(const std::string& base, const std::string& name = "mac") {
        relay_start(base, "tok", "dev-1", name, std::string(relay_platform), settings);
    }

    std::vector<std::chrono::milliseconds> paused() {
        std::lock_guard lock(mutex);
        return pauses;
    }
};

constexpr std::string_view typed_42 = R"({"error":"","id":"42","ok":true,"type":"result"})";

}  // namespace

TEST(RelayUrl, TrimsTheBaseAndEncodesEveryValue) {
    struct Case {
        std::string base, token, device_id, device_name, want;
    };
    const std::vector<Case> cases = {
        {"wss://r.example/_relay", "t", "d", "n",
         "wss://r.example/_relay/ws?token=t&device_id=d&device_name=n&platform=macos"},
        {"wss://r.example/_relay///", "t", "d", "n",
         "wss://r.example/_relay/ws?token=t&device_id=d&device_name=n&platform=macos"},
        {"ws://127.0.0.1:9/", "a+b=c&d", "id/1", "Jörg’s Mac Pro",
         "ws://127.0.0.1:9/ws?token=a%2Bb%3Dc%26d&device_id=id%2F1&device_name=J%C3%B6rg%E2%80%99s%20Mac%20Pro"
         "&platform=macos"},
        {"", "-._~", "", "", "/ws?token=-._~&device_id=&device_name=&platform=macos"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relay_url(c.base, c.token, c.device_id, c.device_name, "macos"), c.want) << c.base;
}

TEST(RelayBase, OnlyTlsOrLoopbackMayCarryTheToken) {
    struct Case {
        std::string base;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"wss://relay.example/_relay", true},
        {"ws://127.0.0.1:8080/_relay", true},
        {"ws://127.3.4.5/_relay", true},
        {"ws://localhost/_relay", true},
        {"ws://[::1]:81/", true},
        {"ws://relay.example/_relay", false},
        {"ws://10.0.0.2/_relay", false},
        {"http://127.0.0.1/_relay", false},
        {"https://relay.example/_relay", false},
        {"", false},
        {"ws://127.0.0.1.relay.example/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_relay_base(c.base).has_value(), c.allowed) << c.base;
}

TEST(RelayBase, TheEnvironmentWinsEvenWhenEmpty) {
    testkit::ScopedEnv env;
    env.unset(relay_base_variable);
    EXPECT_THAT(relay_base(), ::testing::StartsWith("wss://"));
    EXPECT_THAT(relay_base(), ::testing::EndsWith("/_relay"));
    env.set(relay_base_variable, "ws://127.0.0.1:1/x/");
    EXPECT_EQ(relay_base(), "ws://127.0.0.1:1/x/");
    env.set(relay_base_variable, "");
    EXPECT_EQ(relay_base(), "");
}

TEST(RelayLoop, ConnectsWithTheDeviceInTheQuery) {
    World w;
    testkit::FakeRelay relay;
    w.start(relay.base() + "/", "Jörg's Mac Pro");
    ASSERT_TRUE(relay.wait_connections(1));
    EXPECT_THAT(relay.targets(),
                ElementsAre("/_relay/ws?token=tok&device_id=dev-1&device_name=J%C3%B6rg%27s%20Mac%20Pro"
                            "&platform=macos"));
}

TEST(RelayLoop, AnswersEachCommandAfterTypingIt) {
    struct Case {
        std::string name, message, want_answer, want_typed;
    };
    const std::vector<Case> cases = {
        {"with id and text", R"({"type":"cmd","id":"42","text":"hello"})", std::string(typed_42), "hello"},
        {"without id", R"({"type":"cmd","text":"hi"})", R"({"error":"","id":"","ok":true,"type":"result"})", "hi"},
        {"id not a text", R"({"type":"cmd","id":7,"text":"x"})", R"({"error":"","id":"","ok":true,"type":"result"})",
         "x"},
        {"without text", R"({"type":"cmd","id":"9"})", R"({"error":"","id":"9","ok":true,"type":"result"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        testkit::FakeRelay relay;
        w.start(relay.base());
        ASSERT_TRUE(relay.wait_connections(1));
        relay.send_text(c.message);
        ASSERT_TRUE(relay.wait_received(1));
        EXPECT_THAT(relay.received(), ElementsAre(c.want_answer));
        EXPECT_THAT(inserted(w.devtools), ElementsAre(c.want_typed));
        EXPECT_EQ(enters(w.devtools), 1u);
    }
}

// Answers come in the order of the commands, so the one answer for the last command shows that
// nothing before it was answered.
TEST(RelayLoop, IgnoresWhatIsNotACommand) {
    World w;
    testkit::FakeRelay relay;
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    for (const char* message : {R"({"type":"ping","id":"1","text":"a"})", R"({"id":"2","text":"b"})", "not json",
                                R"(["cmd"])", R"("cmd")", R"({"type":"CMD","id":"3","text":"c"})"})
        relay.send_text(message);
    relay.send_ping("keep");
    relay.send_text(R"({"type":"cmd","id":"42","text":"last"})");
    ASSERT_TRUE(relay.wait_received(1));
    EXPECT_THAT(relay.received(), ElementsAre(typed_42));
    EXPECT_THAT(inserted(w.devtools), ElementsAre("last"));
}

TEST(RelayLoop, ADevtoolsFailureIsAnsweredAndTheConnectionStays) {
    World w;
    w.devtools.set_targets("[]");
    testkit::FakeRelay relay;
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    relay.send_text(R"({"type":"cmd","id":"1","text":"x"})");
    ASSERT_TRUE(relay.wait_received(1));
    relay.send_text(R"({"type":"cmd","id":"2","text":"y"})");
    ASSERT_TRUE(relay.wait_received(2));
    const std::string error = json::string_text(cdp_unreachable_error);
    EXPECT_THAT(relay.received(), ElementsAre(R"({"error":)" + error + R"(,"id":"1","ok":false,"type":"result"})",
                                              R"({"error":)" + error + R"(,"id":"2","ok":false,"type":"result"})"));
    EXPECT_EQ(relay.connections(), 1u);
}

TEST(RelayLoop, APingComesBackWithItsPayload) {
    World w;
    testkit::FakeRelay relay;
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    relay.send_ping("are you there");
    ASSERT_TRUE(relay.wait_pongs(1));
    EXPECT_THAT(relay.pongs(), ElementsAre("are you there"));
    EXPECT_THAT(relay.received(), IsEmpty());
}

TEST(RelayLoop, ReconnectsTenSecondsAfterTheServiceClosed) {
    World w;
    testkit::FakeRelay relay;
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    EXPECT_THAT(w.paused(), IsEmpty());
    relay.close();
    ASSERT_TRUE(relay.wait_connections(2));
    EXPECT_EQ(w.paused(), std::vector<std::chrono::milliseconds>(10, 1000ms));
    relay.send_text(R"({"type":"cmd","id":"42","text":"again"})");
    ASSERT_TRUE(relay.wait_received(1));
    EXPECT_THAT(relay.received(), ElementsAre(typed_42));
}

TEST(RelayLoop, AStopDuringTheWaitEndsIt) {
    World w;
    w.on_pause = [] { relay_stop(); };
    testkit::FakeRelay relay;
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    relay.close();
    ASSERT_TRUE(relay_wait_loops_ended(10s));
    EXPECT_EQ(w.paused().size(), 1u);
    EXPECT_EQ(relay.connections(), 1u);
}

TEST(RelayStop, EndsASilentConnectionAtOnce) {
    World w;
    testkit::FakeRelay relay;
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    relay_stop();
    EXPECT_TRUE(relay.wait_ended(1));
    EXPECT_TRUE(relay_wait_loops_ended(10s));
    EXPECT_FALSE(RELAY_RUNNING.load());
    relay.send_text(R"({"type":"cmd","id":"1","text":"late"})");
    EXPECT_THAT(relay.received(), IsEmpty());
    EXPECT_THAT(inserted(w.devtools), IsEmpty());
    EXPECT_EQ(relay.connections(), 1u);
}

TEST(RelayStop, TheDispatchersRowEndsTheConnectionToo) {
    World w;
    testkit::FakeRelay relay;
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    auto host = std::make_shared<testkit::FakeHost>();
    auto answer = shell::dispatch(shell::builtin_handlers(), "relay_stop", shell::CallBody::from_json({}), host);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "false");
    EXPECT_TRUE(relay.wait_ended(1));
    EXPECT_TRUE(relay_wait_loops_ended(10s));
    EXPECT_FALSE(RELAY_RUNNING.load());
}

// The second command is already read when the stop comes in the middle of typing the first: it must
// not be typed.
TEST(RelayStop, ACommandReadAfterTheStopIsNotTyped) {
    World w;
    w.devtools.on_command([](const Json& command) {
        if (command.value("method", "") == "Input.insertText" && command["params"].value("text", "") == "one")
            relay_stop();
        return std::vector<PageFrame>{PageFrame::reply(command.value("id", 0u))};
    });
    testkit::FakeRelay relay;
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    relay.send_together({R"({"type":"cmd","id":"1","text":"one"})", R"({"type":"cmd","id":"2","text":"two"})"});
    ASSERT_TRUE(relay.wait_ended(1));
    ASSERT_TRUE(relay_wait_loops_ended(10s));
    EXPECT_THAT(inserted(w.devtools), ElementsAre("one"));
}

// A stop that comes while a command is being typed (the test's thread stops while the typing waits in
// one of its pauses): from the moment the stop returns, the page gets neither text nor key.
TEST(RelayStop, EndsACommandBeingTyped) {
    struct Case {
        const char* name;
        std::chrono::milliseconds stop_in;  // the pause during which the stop comes
        std::vector<std::string> typed;
    };
    const Case cases[] = {
        {"after the composer took focus", CdpSettings{}.focus_pause, {}},
        {"after the text went in, before Enter", CdpSettings{}.insert_pause, {"one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        std::mutex mutex;
        std::condition_variable changed;
        bool paused = false, stopped = false;
        w.settings.cdp.focus_pause = CdpSettings{}.focus_pause;
        w.settings.cdp.insert_pause = CdpSettings{}.insert_pause;
        w.settings.cdp.sleep = [&, stop_in = c.stop_in](std::chrono::milliseconds pause) {
            if (pause != stop_in) return;
            std::unique_lock lock(mutex);
            paused = true;
            changed.notify_all();
            changed.wait_for(lock, 10s, [&] { return stopped; });
        };
        testkit::FakeRelay relay;
        w.start(relay.base());
        ASSERT_TRUE(relay.wait_connections(1));
        relay.send_text(R"({"type":"cmd","id":"1","text":"one"})");
        std::size_t seen_at_stop = 0;
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return paused; }));
        }
        relay_stop();
        seen_at_stop = w.devtools.commands().size();
        {
            std::lock_guard lock(mutex);
            stopped = true;
            changed.notify_all();
        }
        ASSERT_TRUE(relay_wait_loops_ended(10s));
        auto commands = w.devtools.commands();
        for (std::size_t i = seen_at_stop; i < commands.size(); ++i) {
            auto method = commands[i].value("method", "");
            EXPECT_NE(method, "Input.insertText") << i;
            EXPECT_NE(method, "Input.dispatchKeyEvent") << i;
        }
        EXPECT_EQ(inserted(w.devtools), c.typed);
        EXPECT_EQ(enters(w.devtools), 0u);
        EXPECT_THAT(relay.received(), IsEmpty()) << "a stopped loop answers nothing";
    }
}

// The service's port takes the TCP handshake of one waiting peer and no more, so the relay's own
// connect hangs: the stop must end it there, and no upgrade (which carries the token) may go out.
TEST(RelayStop, EndsAConnectInProgressBeforeTheUpgrade) {
    World w;
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {  // the accept queue of a backlog of 0 holds one; the second waits in SYN
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    ::testing::internal::CaptureStderr();
    w.start("ws://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/_relay");
    relay_stop();
    EXPECT_TRUE(relay_wait_loops_ended(5s)) << "the connect was not cancelled (it would wait 10 s)";
    auto logged = ::testing::internal::GetCapturedStderr();
    // Whatever reached the service's queue carries no upgrade.
    int accepted = 0;
    std::string received;
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0;) {
        ++accepted;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) received.append(buffer, n);
        ::close(fd);
    }
    EXPECT_THAT(received, Not(HasSubstr("token=")));
    EXPECT_THAT(logged, Not(HasSubstr("relay connected")));
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

TEST(RelayLoop, ACommandTextOverTheCapIsRefusedUntyped) {
    World w;
    testkit::FakeRelay relay;
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    Json command = {{"type", "cmd"}, {"id", "1"}, {"text", std::string(relay_max_text_bytes + 1, 'a')}};
    relay.send_text(command.dump());
    relay.send_text(R"({"type":"cmd","id":"42","text":"hello"})");
    ASSERT_TRUE(relay.wait_received(2));
    EXPECT_THAT(relay.received(),
                ElementsAre(R"({"error":")" + std::string(relay_text_too_long_error) + R"(","id":"1","ok":false,"type":"result"})",
                            typed_42));
    EXPECT_THAT(inserted(w.devtools), ElementsAre("hello"));
}

TEST(RelayStart, ASecondStartWhileRunningChangesNothing) {
    World w;
    testkit::FakeRelay relay;
    w.start(relay.base());
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    relay.send_text(R"({"type":"cmd","id":"42","text":"once"})");
    ASSERT_TRUE(relay.wait_received(1));
    EXPECT_THAT(inserted(w.devtools), ElementsAre("once"));
    EXPECT_EQ(relay.connections(), 1u);
}

TEST(RelayStart, AQuickStopAndStartLeavesOneLoop) {
    World w;
    testkit::FakeRelay relay;
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(1));
    relay_stop();
    w.start(relay.base());
    ASSERT_TRUE(relay.wait_connections(2));
    ASSERT_TRUE(relay.wait_ended(1));
    relay.send_text(R"({"type":"cmd","id":"42","text":"once"})");
    ASSERT_TRUE(relay.wait_received(1));
    relay.send_text(R"({"type":"cmd","id":"43","text":"twice"})");
    ASSERT_TRUE(relay.wait_received(2));
    EXPECT_THAT(inserted(w.devtools), ElementsAre("once", "twice"));
    EXPECT_EQ(relay.connections(), 2u);
    EXPECT_EQ(relay.ended(), 1u);
}

TEST(RelayStartCommand, WithoutATokenStartsNothing) {
    World w;
    testkit::FakeRelay relay;
    w.home.env().set(relay_base_variable, relay.base());
    auto started = relay_start_command(w.settings);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), relay_not_signed_in_error);
    EXPECT_FALSE(RELAY_RUNNING.load());

    w.store->fail_on(account::access_token_key, "store is broken");
    started = relay_start_command(w.settings);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "store is broken");
    EXPECT_FALSE(RELAY_RUNNING.load());
    EXPECT_EQ(relay.connections(), 0u);
}

TEST(RelayStartCommand, ARemotePlainBaseStartsNothingAndSaysWhy) {
    World w;
    ASSERT_TRUE(w.store->set(account::access_token_key, "tok"));
    w.home.env().set(relay_base_variable, "ws://relay.example/_relay");
    auto started = relay_start_command(w.settings);
    ASSERT_FALSE(started);
    EXPECT_THAT(started.error(), HasSubstr("wss://"));
    EXPECT_FALSE(RELAY_RUNNING.load());
    EXPECT_THAT(w.devtools.commands(), IsEmpty());
}

TEST(RelayStartCommand, NoLineOnStandardErrorCarriesTheToken) {
    const std::string token = "at-Secret+Value/42";
    World w;
    ASSERT_TRUE(w.store->set(account::access_token_key, token));
    std::string dead_base;
    {
        testkit::FakeRelay gone;
        dead_base = gone.base();
    }
    testkit::FakeRelay relay;
    // The first attempt goes to a port nobody listens on any more; the next to the service.
    w.home.env().set(relay_base_variable, dead_base);
    w.on_pause = [] {};
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(relay_start_command(w.settings));
    EXPECT_TRUE(RELAY_RUNNING.load());
    while (w.paused().size() < 10) std::this_thread::sleep_for(1ms);
    relay_stop();
    ASSERT_TRUE(relay_wait_loops_ended(10s));
    w.home.env().set(relay_base_variable, relay.base());
    ASSERT_TRUE(relay_start_command(w.settings));
    ASSERT_TRUE(relay.wait_connections(1));
    relay.send_text(R"({"type":"cmd","id":"42","text":"x"})");
    ASSERT_TRUE(relay.wait_received(1));
    relay_stop();
    ASSERT_TRUE(relay_wait_loops_ended(10s));
    std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(lines, HasSubstr("[quarn] relay connect failed: "));
    EXPECT_THAT(lines, HasSubstr("[quarn] relay connected\n"));
    EXPECT_THAT(lines, Not(HasSubstr(token)));
    EXPECT_THAT(lines, Not(HasSubstr("at-Secret")));
    EXPECT_THAT(lines, Not(HasSubstr("token=")));
    EXPECT_THAT(relay.targets(), ElementsAre(HasSubstr("token=at-Secret%2BValue%2F42&")));
}

TEST(RelayLoop, OverTlsACommandGetsItsResultAndAStrangeCertificateIsRefused) {
    World w;
    testkit::TempDir dir;
    std::filesystem::create_directories(dir.path() / "good");
    std::filesystem::create_directories(dir.path() / "other");
    auto good = testkit::TestCertificates::create(dir.path() / "good");
    auto other = testkit::TestCertificates::create(dir.path() / "other", "DNS:relay.other.example");

    testkit::FakeRelay relay(good);
    w.settings.ca_file = good.ca_file;
    w.start(relay.base("localhost"));
    ASSERT_TRUE(relay.wait_connections(1));
    relay.send_text(R"({"type":"cmd","id":"42","text":"secure"})");
    ASSERT_TRUE(relay.wait_received(1));
    EXPECT_THAT(relay.received(), ElementsAre(typed_42));
    EXPECT_THAT(inserted(w.devtools), ElementsAre("secure"));
    relay_stop();
    ASSERT_TRUE(relay_wait_loops_ended(10s));

    testkit::FakeRelay misnamed(other);
    w.settings.ca_file = other.ca_file;
    w.on_pause = [] { relay_stop(); };
    ::testing::internal::CaptureStderr();
    w.start(misnamed.base());
    ASSERT_TRUE(relay_wait_loops_ended(10s));
    std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(lines, HasSubstr("[quarn] relay connect failed: TLS to 127.0.0.1:"));
    EXPECT_EQ(misnamed.connections(), 0u);
}
