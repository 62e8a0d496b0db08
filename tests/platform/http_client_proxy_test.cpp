// The caller's own proxy, the NO_PROXY matcher, the moment the headers arrive and the write limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "platform/http.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace std::chrono_literals;
using quarn::testkit::FakeHttpServer;
using quarn::testkit::Reply;
using ::testing::HasSubstr;

namespace {

struct NoProxyEnv {
    quarn::testkit::ScopedEnv env;
    NoProxyEnv() {
        for (auto name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                          "NO_PROXY", "no_proxy"})
            env.unset(name);
    }
};

// A loopback port that completes connections but never reads from them.
class DeafListener {
public:
    DeafListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("deaf listener: bind failed");
        m_port = ntohs(addr.sin_port);
    }
    ~DeafListener() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace

TEST(HttpClientProxy, TheCallersProxyCarriesEvenLoopbackRequests) {
    NoProxyEnv clean;
    clean.env.set("ALL_PROXY", "http://127.0.0.1:1");  // would fail if the environment were read
    FakeHttpServer proxy, gateway;
    proxy.on_any([](const auto&) { return Reply::text("via proxy"); });
    gateway.on("GET", "/models", Reply::text("direct"));
    for (const std::string& value : {proxy.origin(), "127.0.0.1:" + std::to_string(proxy.port())}) {
        SCOPED_TRACE(value);
        auto reply = http::send({.url = gateway.url("/models"), .bearer = "gw-token", .proxy_url = value});
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->body, "via proxy");
    }
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(proxy.requests()[0].path, gateway.url("/models"));
    EXPECT_EQ(proxy.requests()[0].header("authorization"), "Bearer gw-token");
    EXPECT_TRUE(gateway.requests().empty());
}

TEST(HttpClientProxy, CredentialsForPlainHttpPassOnlyThroughALoopbackProxy) {
    NoProxyEnv clean;
    FakeHttpServer gateway;
    gateway.on("GET", "/models", Reply::text("direct"));
    auto refused = http::send(
        {.url = gateway.url("/models"), .bearer = "gw-token", .proxy_url = "http://u:pw@proxy.example.invalid:3128"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, http::FailureKind::refused);
    EXPECT_THAT(refused.error().message, ::testing::Not(HasSubstr("pw")));
    EXPECT_TRUE(gateway.requests().empty());
}

TEST(HttpClientProxy, NoProxyListMatching) {
    struct Case {
        const char* list;
        const char* host;
        bool exempt;
    };
    const Case cases[] = {
        {"*", "gateway.example.com", true},
        {"other.example, *", "gateway.example.com", true},
        {"example.com", "gateway.example.com", true},
        {".example.com", "gateway.example.com", true},
        {"example.com.", "EXAMPLE.com", true},
        {"ample.com", "gateway.example.com", false},
        {"gateway.example.com.evil", "gateway.example.com", false},
        {"a.example  example.com", "x.example.com", true},
        {"", "gateway.example.com", false},
        {" , ,", "gateway.example.com", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.0/8", "127.4.5.6", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"10.0.0.0/33", "10.0.0.1", false},
        {"::1", "[::1]", true},
        {"fd00::/8", "[fd12::5]", true},
        {"localhost", "127.0.0.1", false},
        {"127.0.0.1", "localhost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.host);
        EXPECT_EQ(http::no_proxy_matches(c.list, c.host), c.exempt);
    }
}

TEST(HttpClientProxy, UrlHostReadsSchemeAndHost) {
    auto https = http::url_host("HTTPS://Gateway.Example:8443/v1/");
    ASSERT_TRUE(https);
    EXPECT_EQ(https->scheme, "https");
    EXPECT_EQ(https->host, "gateway.example");
    auto other = http::url_host("ftp://files.example/x");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->scheme, "ftp");
    for (auto bad : {"chatgpt-native", "", "https://", "/v1/responses"}) EXPECT_FALSE(http::url_host(bad)) << bad;
}

TEST(HttpClientTiming, HeadersAfterIsTakenWhenTheHeadersArriveNotAtTheEnd) {
    NoProxyEnv clean;
    FakeHttpServer server;
    server.on("GET", "/slow-body",
              Reply{.content_type = "application/json",
                    .chunks = std::vector<std::string>{"{\"a\":", "1}"},
                    .chunk_delay = 500ms});
    server.on("GET", "/slow-error",
              Reply{.status = 503,
                    .content_type = "text/plain",
                    .chunks = std::vector<std::string>{"busy", "!"},
                    .chunk_delay = 500ms});
    for (const char* path : {"/slow-body", "/slow-error"}) {
        SCOPED_TRACE(path);
        auto start = std::chrono::steady_clock::now();
        auto reply = http::send({.url = server.url(path)});
        auto total = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        auto headers_after = reply ? reply->headers_after : reply.error().headers_after;
        // The rest of the body left the server half a second after the headers.
        EXPECT_LT(headers_after + 250ms, total);
        EXPECT_EQ(reply ? reply->body : reply.error().body, path == std::string("/slow-body") ? "{\"a\":1}" : "busy!");
    }
}

TEST(HttpClientTiming, ABodyThePeerNeverReadsEndsAtTheWriteLimit) {
    NoProxyEnv clean;
    DeafListener deaf;
    http::Request request{
        .method = "POST", .url = "http://127.0.0.1:" + std::to_string(deaf.port()) + "/upload", .write_timeout = 300ms};
    request.body = std::string(64 * 1024 * 1024, 'x');  // more than the socket buffers hold
    auto answer = http::send(request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, http::FailureKind::transport);
    EXPECT_TRUE(answer.error().timed_out);
    EXPECT_THAT(answer.error().message, HasSubstr("stalled"));

    // Once the request is out, a slow answer is no stalled write, with or without a body.
    FakeHttpServer slow;
    slow.on("GET", "/slow", Reply{.body = "late", .delay = 1s});
    slow.on("POST", "/slow", Reply{.body = "late", .delay = 1s});
    for (const char* method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        http::Request late{.method = method, .url = slow.url("/slow"), .write_timeout = 300ms};
        if (std::string(method) == "POST") late.body = "{}";
        auto reply = http::send(late);
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->body, "late");
    }
}
