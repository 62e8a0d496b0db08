#include "platform/websocket.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "support/fake_devtools.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_relay.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::websocket;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testkit::PageFrame;

namespace {

std::string command(std::uint64_t id) {
    return nlohmann::json{{"id", id}, {"method", "M"}}.dump();
}

Connection open_page(const testkit::FakeDevtools& page) {
    auto connection = Connection::open(page.page_url());
    if (!connection) throw std::runtime_error(connection.error());
    return std::move(*connection);
}

}  // namespace

TEST(WebSocketUrl, Parses) {
    struct Case {
        const char* text;
        bool tls;
        const char* host;
        std::uint16_t port;
        const char* target;
    };
    const Case cases[] = {
        {"ws://127.0.0.1:9223/devtools/page/AB", false, "127.0.0.1", 9223, "/devtools/page/AB"},
        {"WS://LocalHost:9223/x?y=1#frag", false, "localhost", 9223, "/x?y=1"},
        {"ws://example.com", false, "example.com", 80, "/"},
        {"wss://relay.example/socket", true, "relay.example", 443, "/socket"},
        {"ws://h:1?only=query", false, "h", 1, "/?only=query"},
        {"ws://[::1]:9223/p", false, "::1", 9223, "/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = parse_url(c.text);
        ASSERT_TRUE(url) << url.error();
        EXPECT_EQ(url->tls, c.tls);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->target, c.target);
    }
}

TEST(WebSocketUrl, Refuses) {
    for (const char* text : {"http://127.0.0.1:9223/", "127.0.0.1:9223", "ws:///path", "ws://user:pw@127.0.0.1:9223/",
                             "ws://@127.0.0.1/", "ws://h:0/", "ws://h:65536/", "ws://h:/", "ws://h:9x/", "ws://h/a b",
                             "ws://h/a\r\nX: y", "ws://[::1/", "ws://h\"/"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_url(text));
    }
}

TEST(WebSocketConnection, SendsTextAndReadsTheReply) {
    testkit::FakeDevtools page;
    auto connection = open_page(page);
    ASSERT_TRUE(connection.send_text(command(7)));
    auto frame = connection.read(5s);
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(frame->kind, FrameKind::text);
    EXPECT_EQ(nlohmann::json::parse(frame->payload), (nlohmann::json{{"id", 7}, {"result", nlohmann::json::object()}}));
    EXPECT_THAT(page.commands(), ElementsAre(nlohmann::json::parse(command(7))));
}

TEST(WebSocketConnection, ReportsPingsAndBinaryInOrderAndStaysUsable) {
    testkit::FakeDevtools page;
    page.on_command([](const nlohmann::json& command) {
        auto id = command["id"].get<std::uint64_t>();
        return std::vector<PageFrame>{PageFrame::ping(), PageFrame::binary("\x01\x02"), PageFrame::ping(),
                                      PageFrame::reply(id)};
    });
    auto connection = open_page(page);
    for (std::uint64_t id : {1, 2}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(connection.send_text(command(id)));
        std::vector<FrameKind> kinds;
        for (int i = 0; i < 4; ++i) {
            auto frame = connection.read(5s);
            ASSERT_TRUE(frame) << frame.error();
            kinds.push_back(frame->kind);
            if (frame->kind == FrameKind::binary) {
                EXPECT_EQ(frame->payload, "\x01\x02");
            }
            if (frame->kind == FrameKind::text) {
                EXPECT_EQ(nlohmann::json::parse(frame->payload)["id"], id);
            }
        }
        EXPECT_THAT(kinds, ElementsAre(FrameKind::ping, FrameKind::binary, FrameKind::ping, FrameKind::text));
    }
}

TEST(WebSocketConnection, AReadThatTimesOutLeavesTheConnectionUsable) {
    testkit::FakeDevtools page;
    page.on_command([](const nlohmann::json& command) {
        auto id = command["id"].get<std::uint64_t>();
        if (id == 1) return std::vector<PageFrame>{};
        return std::vector<PageFrame>{PageFrame::reply(id)};
    });
    auto connection = open_page(page);
    ASSERT_TRUE(connection.send_text(command(1)));
    auto silent = connection.read(50ms);
    ASSERT_FALSE(silent);
    EXPECT_THAT(silent.error(), HasSubstr("no WebSocket message"));
    EXPECT_TRUE(connection.is_open());

    ASSERT_TRUE(connection.send_text(command(2)));
    auto frame = connection.read(5s);
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(nlohmann::json::parse(frame->payload)["id"], 2);
}

TEST(WebSocketConnection, CloseSendsTheClosingHandshakeAndDroppingDoesNot) {
    testkit::FakeDevtools page;
    {
        auto closed = open_page(page);
        ASSERT_TRUE(closed.send_text(command(1)));
        ASSERT_TRUE(closed.read(5s));
        closed.close();
        EXPECT_FALSE(closed.is_open());
        EXPECT_FALSE(closed.send_text(command(2)));
    }
    { auto dropped = open_page(page); }
    auto sessions = page.sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(sessions[0].closing_handshake);
    EXPECT_FALSE(sessions[1].closing_handshake);
}

TEST(WebSocketConnection, CloseWhileAReadIsPending) {
    testkit::FakeDevtools page;
    page.on_command([](const nlohmann::json&) { return std::vector<PageFrame>{}; });
    auto connection = open_page(page);
    ASSERT_TRUE(connection.send_text(command(1)));
    ASSERT_FALSE(connection.read(20ms));
    connection.close();
    EXPECT_FALSE(connection.is_open());
    EXPECT_FALSE(connection.read(20ms));
    ASSERT_EQ(page.sessions().size(), 1u);
    EXPECT_TRUE(page.sessions()[0].closing_handshake);
}

TEST(WebSocketConnection, AReadFailsOnceThePeerIsGone) {
    auto page = std::make_unique<testkit::FakeDevtools>();
    auto connection = open_page(*page);
    page.reset();
    auto frame = connection.read(5s);
    ASSERT_FALSE(frame);
    EXPECT_FALSE(connection.is_open());
    EXPECT_FALSE(connection.read(5s));
}

TEST(WebSocketConnection, FollowsRedirectsOnTheOriginOnly) {
    struct Case {
        const char* name;
        int hops;              // chained redirects on the same origin, by path
        const char* last_hop;  // "": none; otherwise a Location for one more hop (PORT replaced)
        bool opens;
    };
    const Case cases[] = {
        {"one path redirect", 1, "", true},
        {"three redirects", 3, "", true},
        {"four redirects", 4, "", false},
        {"absolute address on the origin", 0, "ws://127.0.0.1:PORT/devtools/page/final", true},
        {"another host name for the same address", 0, "ws://localhost:PORT/devtools/page/final", false},
        {"another port", 0, "ws://127.0.0.1:1/devtools/page/final", false},
        {"scheme-relative", 0, "//127.0.0.1:PORT/devtools/page/final", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::FakeDevtools page;
        std::string from = "/devtools/page/fake";
        for (int i = 0; i < c.hops; ++i) {
            std::string to = "/hop/" + std::to_string(i);
            page.redirect(from, to, i % 2 ? 307 : 302);
            from = to;
        }
        if (*c.last_hop) {
            std::string location = c.last_hop;
            if (auto at = location.find("PORT"); at != std::string::npos)
                location.replace(at, 4, std::to_string(page.port()));
            page.redirect(from, location);
        }
        auto connection = Connection::open(page.page_url());
        EXPECT_EQ(bool(connection), c.opens) << (connection ? "" : connection.error());
        if (!c.opens) continue;
        connection->close();
        auto sessions = page.sessions();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_NE(sessions[0].path, "/devtools/page/fake");
    }
}

TEST(WebSocketConnection, OpenFailuresSayWhy) {
    testkit::FakeHttpServer plain;
    plain.on("GET", "/socket", testkit::Reply::text("no", 404));
    int unused = testkit::unused_loopback_port();
    struct Case {
        std::string url;
        const char* cause;
    };
    const Case cases[] = {
        {plain.url("/socket").replace(0, 4, "ws"), "refused: HTTP 404"},
        {"ws://127.0.0.1:" + std::to_string(unused) + "/", "connect 127.0.0.1:"},
        {"wss://127.0.0.1:" + std::to_string(unused) + "/", "connect 127.0.0.1:"},
        {"http://127.0.0.1/", "not a WebSocket address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto connection = Connection::open(c.url);
        ASSERT_FALSE(connection);
        EXPECT_THAT(connection.error(), HasSubstr(c.cause));
    }
}

TEST(WebSocketConnection, AnUpgradeThatNeverAnswersEndsAtTheTimeOut) {
    testkit::FakeHttpServer silent;
    silent.on("GET", "/socket", testkit::Reply{.status = 200, .delay = 10s});
    auto connection = Connection::open(silent.url("/socket").replace(0, 4, "ws"), {.timeout = 100ms});
    ASSERT_FALSE(connection);
    EXPECT_THAT(connection.error(), HasSubstr("timed out"));
}

TEST(WebSocketConnection, ErrorsNeverCarryThePathOrQuery) {
    testkit::FakeHttpServer plain;
    auto connection = Connection::open(plain.url("/relay?token=SECRET").replace(0, 4, "ws"));
    ASSERT_FALSE(connection);
    EXPECT_THAT(connection.error(), ::testing::Not(HasSubstr("SECRET")));
}

// The relay's own fake speaks TLS with certificates made for the test.
TEST(WebSocketConnection, OverTlsTheCertificateMustChainAndNameTheHost) {
    testkit::TempDir dir;
    std::filesystem::create_directories(dir.path() / "good");
    std::filesystem::create_directories(dir.path() / "other-name");
    std::filesystem::create_directories(dir.path() / "other-ca");
    auto good = testkit::TestCertificates::create(dir.path() / "good");
    auto other_name = testkit::TestCertificates::create(dir.path() / "other-name", "DNS:relay.other.example");
    auto other_ca = testkit::TestCertificates::create(dir.path() / "other-ca");

    testkit::FakeRelay trusted(good);
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        auto connection = Connection::open(trusted.base(host), {.ca_file = good.ca_file});
        ASSERT_TRUE(connection) << connection.error();
        ASSERT_TRUE(trusted.wait_connections(std::string(host) == "localhost" ? 2 : 1));
        trusted.send_text("over tls");
        auto frame = connection->read(10s);
        ASSERT_TRUE(frame) << frame.error();
        EXPECT_EQ(frame->payload, "over tls");
        ASSERT_TRUE(connection->send_text("back"));
        connection->close();
    }
    ASSERT_TRUE(trusted.wait_received(2));
    EXPECT_THAT(trusted.received(), ElementsAre("back", "back"));

    testkit::FakeRelay misnamed(other_name);
    struct Case {
        std::string name, url;
        std::optional<std::filesystem::path> ca_file;
    };
    const std::vector<Case> cases = {
        {"a certificate for another name", misnamed.base(), other_name.ca_file},
        {"a certificate for another name, asked by name", misnamed.base("localhost"), other_name.ca_file},
        {"an unknown CA", trusted.base(), other_ca.ca_file},
        {"the system's roots only", trusted.base(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = Connection::open(c.url, {.ca_file = c.ca_file});
        ASSERT_FALSE(connection);
        EXPECT_THAT(connection.error(), HasSubstr("TLS to "));
    }
    EXPECT_EQ(misnamed.connections(), 0u);
    EXPECT_EQ(trusted.connections(), 2u);
}
