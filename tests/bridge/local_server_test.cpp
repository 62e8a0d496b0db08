// The bridge's server over real HTTP on 127.0.0.1:8777, with the fake DevTools endpoint behind it:
// pairing and its lock, the routes, the send route's bodies, and start and stop. These tests bind the
// fixed port, each in a network of its own.
#include "bridge/local_server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "bridge/commands.hpp"
#include "bridge/lan_ip.hpp"
#include "bridge/pairing.hpp"
#include "platform/http.hpp"
#include "platform/process.hpp"
#include "shell/app_roots.hpp"
#include "support/fake_devtools.hpp"
#include "support/fake_host.hpp"
#include "support/poison.hpp"
#include "support/private_network_test.hpp"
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

struct Reply {
    long status = 0;
    std::string body{};
    std::string content_type{};
    std::string session{};
    std::string cache_control{};
};

// One request with the project's client; an error status is still a reply.
Reply call(const std::string& method, const std::string& target, std::vector<http::Header> headers = {},
           std::optional<std::string> body = {}) {
    auto answer = http::send({.method = method,
                              .url = "http://127.0.0.1:" + std::to_string(bridge_port) + target,
                              .headers = std::move(headers),
                              .body = std::move(body),
                              .timeout = 20s,
                              .proxy = http::Proxy::none});
    if (answer)
        return {answer->status, answer->body, answer->header("content-type").value_or(""),
                answer->header("x-session").value_or(""), answer->header("cache-control").value_or("")};
    if (answer.error().kind == http::FailureKind::status) return {answer.error().status, answer.error().body, ""};
    ADD_FAILURE() << method << " " << target << ": " << answer.error().message;
    return {};
}

// The same with curl, which sends exactly the headers and target it is given.
Reply curl(std::vector<std::string> args) {
    std::vector<std::string> argv{
        "curl", "-sS", "--noproxy", "*", "--path-as-is", "-o", "-", "-w", "\n%{content_type}\n%{http_code}"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto out = process::run({.argv = argv, .timeout = 20s});
    if (!out || !out->success()) {
        ADD_FAILURE() << "curl: " << (out ? out->err : out.error());
        return {};
    }
    auto status_at = out->out.rfind('\n');
    auto type_at = out->out.rfind('\n', status_at - 1);
    return {std::stol(out->out.substr(status_at + 1)), out->out.substr(0, type_at),
            out->out.substr(type_at + 1, status_at - type_at - 1)};
}

std::string url(const std::string& target) {
    return "http://127.0.0.1:" + std::to_string(bridge_port) + target;
}

class LocalServer : public testkit::PrivateNetworkTest {
protected:
    void SetUp() override {
        PrivateNetworkTest::SetUp();
        if (HasFatalFailure()) return;
        m_tools.add("pkill");
        m_tools.add("which", "exit 1");
        std::filesystem::create_directories(m_home.root() / "Applications");
        shell::set_app_roots({.applications = m_home.root() / "Applications"});
        m_devtools.on_command([this](const Json& command) {
            std::vector<PageFrame> frames{PageFrame::event("Runtime.consoleAPICalled")};
            if (command.value("method", "") == "Runtime.evaluate" && command["params"].value("returnByValue", false))
                frames.push_back(PageFrame::reply(
                    command["id"], {{"result", {{"type", "string"}, {"value", m_conversation.dump()}}}}));
            else
                frames.push_back(PageFrame::reply(command["id"]));
            return frames;
        });
    }
    void TearDown() override {
        stop();
        shell::set_app_roots({});
    }

    BridgeSettings settings() {
        BridgeSettings s;
        s.cdp.port = m_devtools.port();
        s.cdp.sleep = [](std::chrono::milliseconds) {};
        s.cdp.reply_limit = 5s;
        s.now = [this] { return m_now.load(); };
        s.lan_address = [this] { return m_lan; };
        return s;
    }

    std::string start_bridge() {
        auto started = start(settings());
        EXPECT_TRUE(started) << started.error();
        if (!started || !started->pair_code) return {};
        return *started->pair_code;
    }

    Reply status_with(const std::string& code) { return call("GET", "/api/status", {{"x-pair", code}}); }

    static std::string wrong(const std::string& code) { return code == "123456" ? "654321" : "123456"; }

    std::vector<std::string> inserted_texts() const {
        std::vector<std::string> texts;
        for (const auto& command : m_devtools.commands())
            if (command.value("method", "") == "Input.insertText") texts.push_back(command["params"]["text"]);
        return texts;
    }

    testkit::TempHome m_home;
    testkit::StandIns m_tools;
    testkit::FakeDevtools m_devtools;
    Json m_conversation = Json::array({"你好", "<img src=x onerror=alert(1)>"});
    std::atomic<std::uint64_t> m_now{1'800'000'000};
    std::optional<std::string> m_lan = "192.168.7.20";
};

}  // namespace

TEST_F(LocalServer, RequestsWithoutTheHeaderNeverCount) {
    auto code = start_bridge();
    for (int i = 0; i < 20; ++i) {
        auto reply = call("GET", "/api/status");
        ASSERT_EQ(reply.status, 401);
        EXPECT_EQ(reply.body, R"({"error":"unpaired"})");
    }
    EXPECT_EQ(PAIR_FAILS.load(), 0u);
    EXPECT_EQ(status_with(code).status, 200);
}

TEST_F(LocalServer, TheEighthWrongCodeLocksForSixtySeconds) {
    auto code = start_bridge();
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        auto reply = curl({"-H", "x-pair: " + wrong(code), url("/api/status")});
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.content_type, "application/json");
    }
    auto locked = status_with(code);
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.body, R"({"error":"locked"})");
    EXPECT_EQ(call("GET", "/api/thread", {{"x-pair", code}}).status, 429);
    EXPECT_EQ(call("GET", "/").status, 200) << "the page is never locked";

    m_now += 59;
    EXPECT_EQ(status_with(code).status, 429);
    m_now += 1;
    EXPECT_EQ(status_with(code).status, 200);
}

TEST_F(LocalServer, TheRightCodeClearsTheCount) {
    auto code = start_bridge();
    for (int i = 0; i < 7; ++i) ASSERT_EQ(status_with(wrong(code)).status, 401);
    ASSERT_EQ(status_with(code).status, 200);
    for (int i = 0; i < 7; ++i) ASSERT_EQ(status_with(wrong(code)).status, 401);
    EXPECT_EQ(status_with(code).status, 200);
    EXPECT_EQ(peer_lock_until("127.0.0.1"), 0u);
}

TEST_F(LocalServer, SeveralPairHeadersNeverPairAndCountOnce) {
    auto code = start_bridge();
    for (const auto& order : {std::vector<std::string>{code, wrong(code)}, {wrong(code), code}, {code, code}}) {
        auto before = PAIR_FAILS.load();
        auto reply = curl({"-H", "x-pair: " + order[0], "-H", "X-Pair: " + order[1], url("/api/status")});
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.body, R"({"error":"unpaired"})");
        EXPECT_EQ(PAIR_FAILS.load(), before + 1);
    }
    // The header name is matched without regard to case.
    EXPECT_EQ(curl({"-H", "X-PAIR: " + code, url("/api/status")}).status, 200);
}

TEST_F(LocalServer, RoutesByMethodAndRawPath) {
    auto code = start_bridge();
    struct Case {
        const char* method;
        const char* target;
        long status;
        const char* body;  // empty: the page
    };
    const Case cases[] = {
        {"GET", "/", 200, ""},
        {"GET", "/index.html?x=1", 200, ""},
        {"GET", "/?code=123456", 200, ""},
        {"POST", "/index", 200, ""},
        {"GET", "/api/status?x=1", 200, R"({"ok":true})"},
        {"GET", "/api/send", 404, R"({"error":"not_found"})"},
        {"POST", "/api/thread", 404, R"({"error":"not_found"})"},
        {"POST", "/api/status", 404, R"({"error":"not_found"})"},
        {"GET", "/api/status/", 404, R"({"error":"not_found"})"},
        {"GET", "/api/%73tatus", 404, R"({"error":"not_found"})"},
        {"GET", "/favicon.ico", 404, R"({"error":"not_found"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto reply = curl({"-X", c.method, "-H", "x-pair: " + code, url(c.target)});
        EXPECT_EQ(reply.status, c.status);
        if (*c.body) {
            EXPECT_EQ(reply.body, c.body);
            EXPECT_EQ(reply.content_type, "application/json");
        } else {
            EXPECT_THAT(reply.body, HasSubstr("<title>quarn 手机遥控</title>"));
            EXPECT_EQ(reply.content_type, "text/html; charset=utf-8");
        }
    }
}

TEST_F(LocalServer, ThreadAnswersTheConversation) {
    auto code = start_bridge();
    auto reply = call("GET", "/api/thread", {{"x-pair", code}});
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.cache_control, "no-store") << "a conversation is never kept by a cache";
    EXPECT_EQ(Json::parse(reply.body), Json({{"messages", m_conversation}}));

    m_devtools.set_targets("[]");
    reply = call("GET", "/api/thread", {{"x-pair", code}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"messages":[]})");
}

TEST_F(LocalServer, SendTypesTheTextIntoCodex) {
    auto code = start_bridge();
    auto reply = call("POST", "/api/send", {{"x-pair", code}, {"content-type", "application/json"}},
                      R"({"text":"写一个测试 \"quoted\""})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"ok":true})");
    EXPECT_THAT(inserted_texts(), ElementsAre("写一个测试 \"quoted\""));
}

TEST_F(LocalServer, SendRefusesBodiesWithoutText) {
    auto code = start_bridge();
    for (const char* body : {R"({"text":""})", "not json", R"({"text":7})", R"({})", R"(["text"])", ""}) {
        SCOPED_TRACE(body);
        auto reply = call("POST", "/api/send", {{"x-pair", code}, {"content-type", "application/json"}}, std::string(body));
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, R"({"error":"empty"})");
    }
    EXPECT_THAT(inserted_texts(), IsEmpty());
}

TEST_F(LocalServer, SendTakesOnlyAJsonBody) {
    auto code = start_bridge();
    struct Case {
        std::vector<std::string> type_headers;  // curl arguments
        long status;
    };
    const Case cases[] = {
        {{"-H", "content-type: application/json"}, 200},
        {{"-H", "Content-Type: Application/JSON; charset=utf-8"}, 200},
        {{"-H", "content-type: text/plain"}, 415},
        {{"-H", "content-type: application/x-www-form-urlencoded"}, 415},
        {{"-H", "content-type: application/jsonp"}, 415},
        {{"-H", "content-type;"}, 415},
        {{"-H", "content-type: application/json", "-H", "content-type: text/plain"}, 415},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type_headers.back());
        std::vector<std::string> args{"-H", "x-pair: " + code};
        args.insert(args.end(), c.type_headers.begin(), c.type_headers.end());
        args.insert(args.end(), {"--data-binary", R"({"text":"typed"})", url("/api/send")});
        auto reply = curl(args);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 415) {
            EXPECT_EQ(reply.body, R"({"error":"unsupported_media_type"})");
        }
    }
    EXPECT_EQ(inserted_texts(), std::vector<std::string>(2, "typed"));
}

TEST_F(LocalServer, SendReportsTheDevtoolsFailure) {
    auto code = start_bridge();
    m_devtools.set_targets("[]");
    auto reply = call("POST", "/api/send", {{"x-pair", code}, {"content-type", "application/json"}}, R"({"text":"hi"})");
    EXPECT_EQ(reply.status, 502);
    EXPECT_EQ(Json::parse(reply.body), Json({{"error", cdp_unreachable_error}}));
}

TEST_F(LocalServer, AnOversizedBodyNeverReachesDevtools) {
    auto code = start_bridge();
    auto lists_before = m_devtools.http_requests("/json");
    auto body = testkit::TempDir();
    auto file = body.path() / "body.json";
    testkit::write_file(file, R"({"text":")" + std::string(max_body_bytes, 'a') + R"("})");
    auto reply = curl({"-H", "x-pair: " + code, "-H", "content-type: application/json", "--data-binary",
                       "@" + file.string(), url("/api/send")});
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(m_devtools.http_requests("/json"), lists_before);
    EXPECT_THAT(inserted_texts(), IsEmpty());

    // An unpaired one is refused before its body is read at all.
    EXPECT_EQ(curl({"--data-binary", "@" + file.string(), url("/api/send")}).status, 401);
    EXPECT_EQ(status_with(code).status, 200) << "the server still answers";
}

TEST_F(LocalServer, TooManyHeadersAreRefused) {
    auto code = start_bridge();
    std::vector<std::string> args;
    for (std::size_t i = 0; i <= max_header_count; ++i)
        args.insert(args.end(), {"-H", "x-filler-" + std::to_string(i) + ": 1"});
    args.insert(args.end(), {"-H", "x-pair: " + code, url("/api/status")});
    EXPECT_EQ(curl(args).status, 431);
    EXPECT_EQ(status_with(code).status, 200);
}

TEST_F(LocalServer, OnlyTheBridgesOwnNamesAreServed) {
    auto code = start_bridge();
    struct Case {
        std::string host;  // as curl sends it: "Host;" is an empty value
        long status;
    };
    const Case cases[] = {
        {"Host: 127.0.0.1:8777", 200},
        {"Host: LOCALHOST:8777", 200},
        {"Host: 192.168.7.20:8777", 200},
        {"Host: evil.example", 421},
        {"Host: evil.example:8777", 421},
        {"Host;", 421},
        {"Host: " + std::string(5000, 'h'), 421},
        {"Host: 127.0.0.1", 421},
        {"Host: 127.0.0.1:80", 421},
        {"Host: 192.168.7.21:8777", 421},
        {"Host: localhost.evil.example:8777", 421},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.substr(0, 40));
        auto fails_before = PAIR_FAILS.load();
        auto wrong_code = curl({"-H", c.host, "-H", "x-pair: " + wrong(code), url("/api/status")});
        EXPECT_EQ(PAIR_FAILS.load(), fails_before + (c.status == 421 ? 0 : 1));
        auto page = curl({"-H", c.host, url("/")});
        auto send = curl({"-H", c.host, "-H", "x-pair: " + code, "-H", "content-type: application/json", "--data",
                          R"({"text":"rebound"})", url("/api/send")});
        if (c.status == 421) {
            EXPECT_EQ(wrong_code.status, 421);
            EXPECT_EQ(wrong_code.body, R"({"error":"misdirected"})");
            EXPECT_EQ(page.status, 421);
            EXPECT_EQ(send.status, 421);
        } else {
            EXPECT_EQ(wrong_code.status, 401);
            EXPECT_EQ(page.status, 200);
            EXPECT_EQ(send.status, 200);
        }
    }
    EXPECT_EQ(inserted_texts().size(), 3u) << "only the served names typed";
}

TEST_F(LocalServer, ALockedOutPeerLeavesEveryOtherPeerIn) {
    auto code = start_bridge();
    auto from = [&](const char* address, const std::string& pair) {
        return curl({"--interface", address, "-H", "x-pair: " + pair, url("/api/status")}).status;
    };
    for (int i = 0; i < 8; ++i) ASSERT_EQ(from("127.0.0.2", wrong(code)), 401);
    EXPECT_EQ(from("127.0.0.2", code), 429) << "the guessing peer is locked, even with the right code";
    EXPECT_EQ(from("127.0.0.1", code), 200) << "the phone elsewhere is not";
    m_now += 60;
    EXPECT_EQ(from("127.0.0.2", code), 200);
}

TEST_F(LocalServer, APairedPhoneCarriesASessionInsteadOfTheCode) {
    auto code = start_bridge();
    auto paired = status_with(code);
    ASSERT_EQ(paired.status, 200);
    EXPECT_EQ(paired.body, R"({"ok":true})");
    EXPECT_THAT(paired.session, ::testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_NE(status_with(code).session, paired.session) << "each pairing gets its own";

    auto thread = call("GET", "/api/thread", {{"x-session", paired.session}});
    EXPECT_EQ(thread.status, 200);
    EXPECT_EQ(thread.session, "") << "a session is handed out only for the code";
    auto before = PAIR_FAILS.load();
    EXPECT_EQ(call("GET", "/api/status", {{"x-session", std::string(32, '0')}}).status, 401);
    EXPECT_EQ(call("GET", "/api/status", {{"x-session", code}}).status, 401);
    EXPECT_EQ(PAIR_FAILS.load(), before) << "a wrong session is no guess at the code";
}

TEST_F(LocalServer, TooManyWrongCodesInAllReplaceTheCodeButNotTheSessions) {
    auto code = start_bridge();
    auto session = status_with(code).session;
    ASSERT_FALSE(session.empty());
    // From several addresses, so no single lock-out stops the guessing.
    const char* peers[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (std::uint32_t i = 0; i <= wrong_codes_before_new_code; ++i) {
        auto reply = curl({"--interface", peers[i % 3], "-H", "x-pair: " + wrong(code), url("/api/status")});
        ASSERT_EQ(reply.status, 401) << i;
        if (i < wrong_codes_before_new_code) {
            ASSERT_EQ(status(settings()).pair_code, code) << i;
        }
    }
    auto shown = status(settings()).pair_code;
    ASSERT_TRUE(shown);
    EXPECT_NE(*shown, code);
    EXPECT_THAT(*shown, ::testing::MatchesRegex("[0-9]{6}"));
    EXPECT_EQ(status_with(code).status, 401) << "the old code is gone";
    EXPECT_EQ(status_with(*shown).status, 200);
    EXPECT_EQ(call("GET", "/api/status", {{"x-session", session}}).status, 200);
}

TEST_F(LocalServer, AStartWhileRunningKeepsTheCodeAndLeavesCodexAlone) {
    auto first = start(settings());
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->running);
    EXPECT_EQ(first->url, "http://192.168.7.20:8777");
    EXPECT_TRUE(first->codex_cdp);
    ASSERT_TRUE(first->pair_code);
    EXPECT_THAT(*first->pair_code, ::testing::MatchesRegex("[0-9]{6}"));

    m_devtools.set_version_status(500);  // DevTools gone: a real start would restart Codex
    auto second = start(settings());
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->pair_code, first->pair_code);
    EXPECT_FALSE(second->codex_cdp);
    EXPECT_THAT(m_tools.calls("pkill"), IsEmpty());
    EXPECT_EQ(status_with(*first->pair_code).status, 200);
}

TEST_F(LocalServer, AStopKeepsTheCodeAndFreesThePort) {
    auto code = start_bridge();
    ASSERT_EQ(status_with(code).status, 200);
    stop();
    auto stopped = status(settings());
    EXPECT_FALSE(stopped.running);
    EXPECT_EQ(stopped.url, std::nullopt);
    EXPECT_EQ(stopped.pair_code, code);
    EXPECT_EQ(stopped.to_json().dump(),
              R"({"running":false,"url":null,"pair_code":")" + code + R"(","codex_cdp":true})");
    EXPECT_FALSE(http::send({.url = url("/api/status"), .timeout = 2s, .proxy = http::Proxy::none}));

    // Each start right after a stop binds again, with a new code.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto next = start_bridge();
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(status_with(next).status, 200);
        stop();
    }
    stop();  // a second stop does nothing
}

TEST_F(LocalServer, AStopKeepsTheLockAndAStartClearsIt) {
    auto code = start_bridge();
    for (int i = 0; i < 8; ++i) ASSERT_EQ(status_with(wrong(code)).status, 401);
    auto until = peer_lock_until("127.0.0.1");
    EXPECT_EQ(until, m_now.load() + 60);
    stop();
    EXPECT_EQ(peer_lock_until("127.0.0.1"), until);
    auto next = start_bridge();
    EXPECT_EQ(peer_lock_until("127.0.0.1"), 0u);
    EXPECT_EQ(status_with(next).status, 200);
}

TEST_F(LocalServer, WithoutALanAddressTheUrlIsNullAndTheCodeIsNotLogged) {
    m_lan.reset();
    ::testing::internal::CaptureStderr();
    auto started = start(settings());
    auto logged = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(started->running);
    EXPECT_EQ(started->url, std::nullopt);
    EXPECT_EQ(logged, "[quarn] bridge up: \n");
    EXPECT_THAT(logged, Not(HasSubstr(*started->pair_code)));
}

TEST_F(LocalServer, AStartWithoutDevtoolsSaysWhy) {
    struct Case {
        const char* which_body;
        std::string_view error;
    };
    const Case cases[] = {
        {"exit 1", start_no_codex_error},
        {"echo /usr/local/bin/codex", start_timeout_error},  // a stand-alone command line counts as installed
    };
    m_devtools.set_version_status(404);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which_body);
        m_tools.add("which", c.which_body);
        auto started = start(settings());
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), c.error);
        EXPECT_FALSE(RUNNING.load());
    }
}

TEST_F(LocalServer, APortHeldElsewhereFailsTheStartButKeepsTheNewCode) {
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    int yes = 1;  // past the TIME_WAIT of earlier connections, as the server itself binds
    ASSERT_EQ(::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(bridge_port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    auto started = start(settings());
    ::close(holder);
    ASSERT_FALSE(started);
    EXPECT_THAT(started.error(), StartsWith(std::string(start_server_error_prefix)));
    EXPECT_FALSE(RUNNING.load());
    auto after = status(settings());
    ASSERT_TRUE(after.pair_code);
    EXPECT_EQ(after.url, std::nullopt);
}

TEST_F(LocalServer, TheCommandsAnswerTheStatusOrTheStartsText) {
    shell::CommandHandlers handlers;
    bind_commands(handlers, settings());
    auto host = std::make_shared<testkit::FakeHost>();
    auto run = [&](const char* name) { return shell::dispatch(handlers, name, shell::CallBody::from_json({}), host); };

    auto started = run("bridge_start");
    ASSERT_TRUE(started.ok) << started.json;
    auto code = Json::parse(started.json).at("pair_code").get<std::string>();
    EXPECT_EQ(started.json,
              R"({"running":true,"url":"http://192.168.7.20:8777","pair_code":")" + code + R"(","codex_cdp":true})");
    EXPECT_EQ(run("bridge_status").json, started.json);
    auto stopped = run("bridge_stop");
    EXPECT_TRUE(stopped.ok);
    EXPECT_EQ(stopped.json, R"({"running":false,"url":null,"pair_code":")" + code + R"(","codex_cdp":true})");

    m_devtools.set_version_status(404);
    auto refused = run("bridge_start");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, json::string_text(start_no_codex_error));
}

TEST_F(LocalServer, APoisonedCodeLockFailsTheStartAndHidesTheCode) {
    testkit::poison(PAIR_CODE);
    auto started = start(settings());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "lock");
    EXPECT_FALSE(RUNNING.load());
    EXPECT_EQ(status(settings()).pair_code, std::nullopt);
}

TEST_F(LocalServer, AnIdleConnectionCannotKeepTheServerFromStopping) {
    auto s = settings();
    s.request_deadline = 1s;
    auto started = start(s);
    ASSERT_TRUE(started) << started.error();
    // Connected, sending nothing: the only request worker waits on it.
    int idle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(bridge_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::this_thread::sleep_for(100ms);  // let the worker take it
    stop();
    ::close(idle);
    EXPECT_FALSE(RUNNING.load());
    auto again = start(s);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(status_with(*again->pair_code).status, 200);
}

TEST(Pairing, CodesKeepTheirLeadingZerosAndCompareWhole) {
    struct Case {
        const char* offered;
        const char* code;
        bool matches;
    };
    const Case cases[] = {
        {"000042", "000042", true},  {"42", "000042", false}, {"0000420", "000042", false},
        {"000043", "000042", false}, {"", "", false},         {"000042 ", "000042", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " vs " + c.code);
        EXPECT_EQ(code_matches(c.offered, c.code), c.matches);
    }
    for (int i = 0; i < 200; ++i) ASSERT_THAT(make_pair_code(), ::testing::MatchesRegex("[0-9]{6}"));
}

TEST(LanIp, TakesTheFirstIpv4ThatIsNotLoopback) {
    using Bytes = std::array<std::uint8_t, 4>;
    struct Case {
        const char* name;
        std::vector<InterfaceAddress> interfaces;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"loopback only", {{"lo", Bytes{127, 0, 0, 1}, true}}, std::nullopt},
        {"loopback range on another interface", {{"dummy0", Bytes{127, 1, 2, 3}, false}}, std::nullopt},
        {"any address on a loopback interface", {{"lo", Bytes{10, 0, 0, 1}, true}}, std::nullopt},
        {"IPv6 entries are passed over",
         {{"lo", Bytes{127, 0, 0, 1}, true}, {"eth0", std::nullopt, false}, {"eth0", Bytes{192, 168, 1, 5}, false}},
         "192.168.1.5"},
        {"the first one wins",
         {{"wlan0", Bytes{10, 0, 255, 9}, false}, {"eth0", Bytes{192, 168, 1, 5}, false}},
         "10.0.255.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lan_ip(c.interfaces), c.expected);
    }
}
