#include "platform/http.hpp"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/fake_http_server.hpp"
#include "support/raw_tls_server.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace std::chrono_literals;
using quarn::testkit::FakeAdminServer;
using quarn::testkit::FakeGateway;
using quarn::testkit::FakeHttpServer;
using quarn::testkit::Reply;
using ::testing::HasSubstr;

namespace {

// Proxy variables of the machine must not steer these tests.
struct NoProxyEnv {
    quarn::testkit::ScopedEnv env;
    NoProxyEnv() {
        for (auto name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                          "NO_PROXY", "no_proxy"})
            env.unset(name);
    }
};

http::Outcome get(const std::string& url, std::optional<std::string> bearer = std::nullopt) {
    return http::send({.url = url, .bearer = std::move(bearer)});
}

}  // namespace

TEST(HttpClient, SendsMethodHeadersBodyAndBearer) {
    NoProxyEnv clean;
    FakeAdminServer admin;
    admin.on("POST", "/api/v1/me/error", Reply::json(R"({"ok":true})"));
    http::Request request{.method = "POST",
                          .url = admin.url("/api/v1/me/error?lang=en"),
                          .headers = {{"X-Device-Id", "abc123"}},
                          .bearer = "tok-1"};
    http::set_json_body(request, R"({"message":"hi"})");
    auto reply = http::send(request);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, R"({"ok":true})");
    EXPECT_EQ(reply->header("Content-Type"), "application/json");

    auto seen = admin.requests_to("/api/v1/me/error").at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.query, "lang=en");
    EXPECT_EQ(seen.header("authorization"), "Bearer tok-1");
    EXPECT_EQ(seen.header("x-device-id"), "abc123");
    EXPECT_EQ(seen.header("content-type"), "application/json");
    EXPECT_EQ(seen.header("expect"), std::nullopt);
    EXPECT_EQ(seen.body, R"({"message":"hi"})");
}

TEST(HttpClient, TheBearerLeadsTheRequestsOwnHeadersInTheirOrder) {
    NoProxyEnv clean;
    // A listener that keeps the request's bytes as they came: header order is lost in a parsed request.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::string seen;
    std::thread server([&] {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        char buffer[4096];
        while (seen.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        std::string_view answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::write(fd, answer.data(), answer.size());
        ::close(fd);
    });
    http::Request request{.method = "POST",
                          .url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/v1/responses",
                          .headers = {{"Content-Type", "application/json"}, {"Accept", "text/event-stream"}},
                          .bearer = "gw",
                          .body = "{}"};
    auto reply = http::send(request);
    server.join();
    ::close(listener);
    ASSERT_TRUE(reply) << reply.error().message;
    auto authorization = seen.find("\r\nAuthorization: Bearer gw\r\n");
    auto content_type = seen.find("\r\nContent-Type: application/json\r\n");
    auto accept = seen.find("\r\nAccept: text/event-stream\r\n");
    ASSERT_NE(authorization, std::string::npos) << seen;
    ASSERT_NE(content_type, std::string::npos) << seen;
    ASSERT_NE(accept, std::string::npos) << seen;
    EXPECT_LT(authorization, content_type) << seen;
    EXPECT_LT(content_type, accept) << seen;
}

TEST(HttpClient, StatusOf400OrMoreFailsWithStatusAndBody) {
    NoProxyEnv clean;
    FakeAdminServer admin;
    admin.on("GET", "/unauth", Reply::json(R"({"detail":"expired"})", 401));
    admin.on("GET", "/boom", Reply::text("upstream down", 500));
    for (auto [path, status, body] : {std::tuple{"/unauth", 401, R"({"detail":"expired"})"},
                                      std::tuple{"/boom", 500, "upstream down"}}) {
        SCOPED_TRACE(path);
        auto reply = get(admin.url(path));
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind, http::FailureKind::status);
        EXPECT_EQ(reply.error().status, status);
        EXPECT_EQ(reply.error().body, body);
    }
}

TEST(HttpClient, AnErrorStatusIsKeptWhateverBecameOfItsBody) {
    NoProxyEnv clean;
    struct Case {
        const char* name;
        Reply reply;
        http::FailureKind kind;
        bool timed_out;
    };
    const Case cases[] = {
        {"401 cut short", Reply::cut_short(401), http::FailureKind::status, false},
        {"404 cut short", Reply::cut_short(404), http::FailureKind::status, false},
        {"410 cut short", Reply::cut_short(410), http::FailureKind::status, false},
        {"500 cut short", Reply::cut_short(500), http::FailureKind::status, false},
        {"401 stalled after the headers", Reply::stalled(401), http::FailureKind::status, true},
        {"200 cut short", Reply::cut_short(200), http::FailureKind::body_unreadable, false},
        {"200 stalled after the headers", Reply::stalled(200), http::FailureKind::body_unreadable, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;  // one each: a stalled answer holds its thread until the server stops
        server.on("GET", "/x", c.reply);
        auto reply = http::send({.url = server.url("/x"), .stall_limit = 1s});
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind, c.kind);
        EXPECT_EQ(reply.error().status, c.reply.status);
        EXPECT_EQ(reply.error().timed_out, c.timed_out);
        if (c.kind == http::FailureKind::status) {
            EXPECT_EQ(reply.error().message, "HTTP " + std::to_string(c.reply.status));
            EXPECT_EQ(reply.error().body, c.reply.chunks->front()) << "the body as far as it came";
        }
    }

    FakeHttpServer server;
    server.on("GET", "/over", Reply::text(std::string(http::default_max_body_bytes + 1, 'a'), 500));
    auto over = get(server.url("/over"));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, http::FailureKind::status);
    EXPECT_EQ(over.error().status, 500);
}

TEST(HttpClient, BodyIsTextUpToTenMebibytes) {
    NoProxyEnv clean;
    FakeHttpServer server;
    const std::size_t limit = 10 * 1024 * 1024;
    server.on("GET", "/exact", Reply::text(std::string(limit, 'a')));
    server.on("GET", "/over", Reply::text(std::string(limit + 1, 'a')));
    server.on("GET", "/bytes", Reply::text("ok \xFF\xFE end \xE2\x82"));

    auto exact = get(server.url("/exact"));
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(exact->body.size(), limit);

    auto over = get(server.url("/over"));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, http::FailureKind::body_unreadable);
    EXPECT_EQ(over.error().status, 200);

    auto bytes = get(server.url("/bytes"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->body, "ok \uFFFD\uFFFD end \uFFFD");
}

TEST(HttpClient, TransportFailuresAreKeptApart) {
    NoProxyEnv clean;
    auto refused = get("http://127.0.0.1:" + std::to_string(quarn::testkit::unused_loopback_port()) + "/x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, http::FailureKind::transport);
    EXPECT_FALSE(refused.error().timed_out);
    // The system's reason, which libcurl's own text leaves out.
    EXPECT_THAT(refused.error().message, HasSubstr("Connection refused"));

    FakeHttpServer slow;
    slow.on("GET", "/slow", Reply{.body = "late", .delay = 5s});
    auto late = http::send({.url = slow.url("/slow"), .timeout = 150ms});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, http::FailureKind::transport);
    EXPECT_TRUE(late.error().timed_out);

    auto bad = get("ftp://127.0.0.1/x");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, http::FailureKind::refused);
}

TEST(HttpClient, HttpsTrustsOnlyTheGivenRoots) {
    NoProxyEnv clean;
    quarn::testkit::TempDir dir;
    auto certs = quarn::testkit::TestCertificates::create(dir.path());
    FakeGateway gateway(certs);
    gateway.on("GET", "/v1/models", Reply::json(R"({"data":[]})"));

    for (auto host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        auto trusted = http::send({.url = gateway.url("/v1/models", host), .bearer = "gw", .ca_file = certs.ca_file});
        ASSERT_TRUE(trusted) << trusted.error().message;
        EXPECT_EQ(trusted->body, R"({"data":[]})");
    }

    // The system store does not hold the test CA.
    auto untrusted = get(gateway.url("/v1/models", "localhost"), "gw");
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind, http::FailureKind::transport);
    EXPECT_EQ(gateway.requests().size(), 2u);
}

TEST(HttpClient, RedirectsOfRequestsWithCredentialsStayInTheirOrigin) {
    NoProxyEnv clean;
    quarn::testkit::TempDir dir;
    auto certs = quarn::testkit::TestCertificates::create(dir.path());
    FakeHttpServer elsewhere;
    elsewhere.on_any([](const auto&) { return Reply::text("elsewhere"); });
    FakeHttpServer tls_elsewhere(certs);
    tls_elsewhere.on_any([](const auto&) { return Reply::text("elsewhere"); });
    FakeAdminServer admin;
    admin.on_any([](const auto&) { return Reply::text("same origin"); });
    FakeAdminServer tls_admin(certs);
    tls_admin.on_any([](const auto&) { return Reply::text("same origin"); });

    struct Case {
        const char* name;
        FakeHttpServer& from;
        std::string location;
        int status;
        http::Request request;
        bool followed;
    };
    auto bearer = [] { return http::Request{.bearer = "S3CR3T"}; };
    auto header = [] { return http::Request{.headers = {{"Authorization", "Basic UzNDUjNU"}}}; };
    auto refresh = [] {
        return http::Request{.method = "POST", .body = R"({"refresh":"S3CR3T"})", .secret_body = true};
    };
    auto plain = [] { return http::Request{.method = "POST", .body = "public"}; };
    const Case cases[] = {
        {"bearer, same origin, relative", admin, "/landing", 302, bearer(), true},
        {"bearer, same origin, absolute", admin, admin.url("/landing"), 301, bearer(), true},
        {"bearer, another host name for the same port", admin, admin.url("/landing", "localhost"), 302, bearer(),
         false},
        {"bearer, another port", admin, elsewhere.url("/landing"), 302, bearer(), false},
        {"bearer, scheme-relative", admin, "//localhost:" + std::to_string(elsewhere.port()) + "/x", 302, bearer(),
         false},
        {"bearer, https to http", tls_admin, elsewhere.url("/landing"), 302, bearer(), false},
        {"bearer, https to another https origin", tls_admin, tls_elsewhere.url("/landing", "localhost"), 302, bearer(),
         false},
        {"bearer, status 300 with a location", admin, elsewhere.url("/landing"), 300, bearer(), false},
        {"Authorization header, another origin", admin, elsewhere.url("/landing"), 302, header(), false},
        {"secret body, 307 to another origin", admin, elsewhere.url("/landing"), 307, refresh(), false},
        {"secret body, 308 within the origin", admin, "/landing", 308, refresh(), true},
        {"https secret body, 307 within the origin", tls_admin, "/landing", 307, refresh(), true},
        {"no credentials, another origin", admin, elsewhere.url("/landing"), 307, plain(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/start-" + std::to_string(&c - cases);
        c.from.on(c.request.method, path, Reply::redirect(c.location, c.status));
        http::Request request = c.request;
        request.url = c.from.url(path);
        request.ca_file = certs.ca_file;
        auto before = elsewhere.requests().size() + tls_elsewhere.requests().size();
        auto answer = http::send(request);
        if (c.followed) {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_EQ(answer->status, 200);
            continue;
        }
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, http::FailureKind::transport);
        EXPECT_THAT(answer.error().message, HasSubstr("not following a redirect to "));
        EXPECT_THAT(answer.error().message, ::testing::Not(HasSubstr("S3CR3T")));
        EXPECT_EQ(elsewhere.requests().size() + tls_elsewhere.requests().size(), before) << "nothing reached it";
    }

    // What the redirected requests carried: credentials and body within the origin, nothing of them elsewhere.
    for (const auto& seen : tls_admin.requests_to("/landing")) EXPECT_EQ(seen.body, R"({"refresh":"S3CR3T"})");
    for (const auto& seen : admin.requests_to("/landing")) {
        if (seen.method == "POST")
            EXPECT_EQ(seen.body, R"({"refresh":"S3CR3T"})");
        else
            EXPECT_EQ(seen.header("authorization"), "Bearer S3CR3T");
    }
    auto foreign = elsewhere.requests_to("/landing");
    ASSERT_EQ(foreign.size(), 1u);
    EXPECT_EQ(foreign[0].body, "public");
}

TEST(HttpClient, RedirectToAnotherHostWithoutCredentialsIsFollowed) {
    NoProxyEnv clean;
    FakeHttpServer target;
    target.on("GET", "/landing", Reply::text("landed"));
    FakeAdminServer admin;
    admin.on("GET", "/start", Reply::redirect(target.url("/landing", "localhost")));
    auto moved = get(admin.url("/start"));
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(moved->body, "landed");
    EXPECT_EQ(moved->url, target.url("/landing", "localhost"));
}

TEST(HttpClient, HttpsOnlyHoldsForTheWholeRedirectChain) {
    NoProxyEnv clean;
    quarn::testkit::TempDir dir;
    auto certs = quarn::testkit::TestCertificates::create(dir.path());
    FakeHttpServer plain;
    plain.on_any([](const auto&) { return Reply::text("plain"); });
    FakeHttpServer tls(certs);
    tls.on("GET", "/landing", Reply::text("landed"));
    tls.on("GET", "/to-https", Reply::redirect(tls.url("/landing", "localhost")));
    tls.on("GET", "/to-http", Reply::redirect(plain.url("/landing")));

    auto https_only = [&](std::string url) {
        return http::send({.url = std::move(url), .schemes = http::Schemes::https_only, .ca_file = certs.ca_file});
    };
    auto followed = https_only(tls.url("/to-https"));
    ASSERT_TRUE(followed) << followed.error().message;
    EXPECT_EQ(followed->body, "landed");

    auto downgraded = https_only(tls.url("/to-http"));
    ASSERT_FALSE(downgraded);
    EXPECT_EQ(downgraded.error().kind, http::FailureKind::transport);

    auto plain_start = https_only(plain.url("/landing"));
    ASSERT_FALSE(plain_start);
    EXPECT_EQ(plain_start.error().kind, http::FailureKind::refused);
    EXPECT_TRUE(plain.requests().empty());
}

TEST(HttpClient, RedirectsStopAfterFive) {
    NoProxyEnv clean;
    FakeHttpServer server;
    for (int i = 0; i < 5; ++i) server.on("GET", "/r" + std::to_string(i), Reply::redirect("/r" + std::to_string(i + 1)));
    server.on("GET", "/r5", Reply::text("five"));
    auto five = get(server.url("/r0"));
    ASSERT_TRUE(five) << five.error().message;
    EXPECT_EQ(five->body, "five");

    FakeHttpServer loop;
    loop.on("GET", "/a", Reply::redirect("/b"));
    loop.on("GET", "/b", Reply::redirect("/a"));
    auto endless = get(loop.url("/a"));
    ASSERT_FALSE(endless);
    EXPECT_EQ(loop.requests().size(), 6u);
}

TEST(HttpClient, ProxyIsTheFirstUsableVariableButNeverForLoopback) {
    NoProxyEnv clean;
    FakeHttpServer first, second;
    auto via = [](const char* name) {
        return [name](const quarn::testkit::RecordedRequest&) { return Reply::text(name); };
    };
    first.on_any(via("first"));
    second.on_any(via("second"));

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> vars;
        std::string answered_by;
    };
    const Case cases[] = {
        {"ALL_PROXY before HTTPS_PROXY", {{"ALL_PROXY", first.origin()}, {"HTTPS_PROXY", second.origin()}}, "first"},
        {"https_proxy before HTTP_PROXY for an http target",
         {{"https_proxy", second.origin()}, {"HTTP_PROXY", first.origin()}},
         "second"},
        {"unusable value skipped", {{"ALL_PROXY", "  "}, {"all_proxy", "gopher://x"}, {"http_proxy", first.origin()}},
         "first"},
        {"scheme-less value", {{"HTTP_PROXY", "127.0.0.1:" + std::to_string(second.port())}}, "second"},
        {"NO_PROXY ignored", {{"http_proxy", first.origin()}, {"NO_PROXY", "*"}}, "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoProxyEnv scoped;
        for (const auto& [name, value] : c.vars) scoped.env.set(name, value);
        // A name that cannot resolve: only a proxy can answer for it.
        auto reply = get("http://quarn-proxy-test.invalid/ping");
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->body, c.answered_by);
    }
    EXPECT_THAT(first.requests().at(0).path, HasSubstr("quarn-proxy-test.invalid/ping"));

    FakeHttpServer local;
    local.on("GET", "/local", Reply::text("direct"));
    NoProxyEnv scoped;
    scoped.env.set("ALL_PROXY", first.origin());
    auto direct = get(local.url("/local"), "local-bearer");
    ASSERT_TRUE(direct) << direct.error().message;
    EXPECT_EQ(direct->body, "direct");
}

TEST(HttpClient, CredentialsToPlainHttpRemoteAreRefusedBeforeSending) {
    NoProxyEnv clean;
    FakeHttpServer proxy;
    proxy.on_any([](const auto&) { return Reply::text("sent"); });
    clean.env.set("ALL_PROXY", proxy.origin());

    auto with_bearer = get("http://admin.example.invalid/api/v1/me", "tok");
    ASSERT_FALSE(with_bearer);
    EXPECT_EQ(with_bearer.error().kind, http::FailureKind::refused);
    EXPECT_THAT(with_bearer.error().message, ::testing::Not(HasSubstr("tok")));

    auto with_header = http::send({.url = "http://10.1.2.3/x", .headers = {{"authorization", "Basic abc"}}});
    ASSERT_FALSE(with_header);
    EXPECT_EQ(with_header.error().kind, http::FailureKind::refused);

    auto with_secret_body = http::send({.method = "POST",
                                        .url = "http://admin.example.invalid/api/v1/refresh",
                                        .body = R"({"refresh":"R"})",
                                        .secret_body = true});
    ASSERT_FALSE(with_secret_body);
    EXPECT_EQ(with_secret_body.error().kind, http::FailureKind::refused);
    EXPECT_TRUE(proxy.requests().empty());

    EXPECT_TRUE(get("http://admin.example.invalid/public"));  // no credentials: the proxy answers
}

TEST(HttpClient, FailureTextsNeverShowUserInformation) {
    NoProxyEnv clean;
    struct Case {
        std::string url, message;
    };
    const Case cases[] = {
        {"ftp://user:PASSWORD@host/x?token=abc", "invalid URL: ftp://host/x"},
        {"GOPHER://:PASSWORD@host:70", "invalid URL: GOPHER://host:70"},
        {"user:PASSWORD@host/x", "invalid URL: host/x"},
        {"http://u:PASSWORD@", "invalid URL: http://"},
        {"redis://a:b@c:PASSWORD@host/0#frag", "invalid URL: redis://host/0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto answer = get(c.url);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, http::FailureKind::refused);
        EXPECT_EQ(answer.error().message, c.message);
    }

    // A transport failure names the host, never the user information of the address.
    auto unreachable =
        get("http://user:PASSWORD@127.0.0.1:" + std::to_string(quarn::testkit::unused_loopback_port()) + "/x");
    ASSERT_FALSE(unreachable);
    EXPECT_THAT(unreachable.error().message, ::testing::Not(HasSubstr("PASSWORD")));
}

TEST(HttpClient, AStalledAnswerEndsAfterTheStallLimit) {
    NoProxyEnv clean;
    struct Case {
        const char* name;
        Reply reply;
        http::FailureKind kind;
    };
    const Case cases[] = {
        {"no status line", Reply{.body = "late", .delay = 60s}, http::FailureKind::transport},
        {"one byte, then silence",
         Reply{.content_type = "text/plain", .chunks = std::vector<std::string>{"x", "y"}, .chunk_delay = 60s},
         http::FailureKind::body_unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;  // one each: the stalled handler keeps its thread until the server stops
        server.on("GET", "/stall", c.reply);
        auto answer = http::send({.url = server.url("/stall"), .stall_limit = 1s});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, c.kind);
        EXPECT_TRUE(answer.error().timed_out);
    }
}

// What a body sink saw: the chunks, and the head each came with.
struct SinkLog {
    std::string bytes{};
    std::vector<std::size_t> sizes{};
    std::vector<long> statuses{};
    std::vector<std::optional<std::uint64_t>> lengths{};
    std::size_t stop_after = 0;  // chunks; 0 never stops

    http::BodySink sink() {
        return [this](const http::Response& head, std::string_view chunk) {
            bytes.append(chunk);
            sizes.push_back(chunk.size());
            statuses.push_back(head.status);
            lengths.push_back(head.content_length);
            EXPECT_TRUE(head.body.empty());
            return sizes.size() == stop_after ? http::SinkVerdict::stop : http::SinkVerdict::more;
        };
    }
};

TEST(HttpClient, BodySinkGetsTheFinalResponseInBoundedChunks) {
    NoProxyEnv clean;
    quarn::testkit::TempDir dir;
    auto certs = quarn::testkit::TestCertificates::create(dir.path());
    FakeHttpServer server(certs);
    std::string large(3 * 1024 * 1024 + 3, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
    server.on("GET", "/moved", Reply::redirect("/archive"));
    server.on("GET", "/archive", Reply{.body = large, .content_type = "application/zip"});
    server.on("GET", "/chunked", Reply{.content_type = "text/plain", .chunks = std::vector<std::string>{"ab", "cd"}});

    SinkLog log;
    auto answer = http::send({.url = server.url("/moved"), .ca_file = certs.ca_file, .body_sink = log.sink()});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->content_length, large.size()) << "the redirect's own length is 0";
    EXPECT_EQ(answer->url, server.url("/archive"));
    EXPECT_FALSE(answer->stopped);
    EXPECT_TRUE(answer->body.empty());
    EXPECT_TRUE(log.bytes == large) << "bytes in order, none lost or repeated";
    for (auto size : log.sizes) EXPECT_LE(size, http::max_sink_chunk_bytes);
    EXPECT_THAT(log.statuses, ::testing::Each(200));
    EXPECT_THAT(log.lengths, ::testing::Each(std::optional<std::uint64_t>(large.size())));

    SinkLog chunked;
    auto unsized = http::send({.url = server.url("/chunked"), .ca_file = certs.ca_file, .body_sink = chunked.sink()});
    ASSERT_TRUE(unsized) << unsized.error().message;
    EXPECT_EQ(unsized->content_length, std::nullopt);
    EXPECT_EQ(chunked.bytes, "abcd");
    EXPECT_THAT(chunked.lengths, ::testing::Each(std::nullopt));
}

TEST(HttpClient, ContentLengthIsAnUnsignedDecimalOrNone) {
    NoProxyEnv clean;
    quarn::testkit::TempDir dir;
    auto certs = quarn::testkit::TestCertificates::create(dir.path());
    struct Case {
        const char* name;
        std::string headers;
        std::optional<std::uint64_t> length;
    };
    const Case cases[] = {
        {"plain", "Content-Length: 5\r\n", 5},
        {"one plus sign", "Content-Length: +5\r\n", 5},
        {"the same twice", "Content-Length: 5\r\nContent-Length: 5\r\n", 5},
        {"past 2^64 - 1: the body ends with the connection", "Content-Length: 99999999999999999999\r\n",
         std::nullopt},
        {"none: the body ends with the connection", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quarn::testkit::RawTlsServer server(certs, {"HTTP/1.1 200 OK\r\n" + c.headers + "\r\nhello"});
        auto answer = http::send({.url = server.url("/x"), .ca_file = certs.ca_file});
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer->body, "hello");
        EXPECT_EQ(answer->content_length, c.length);
    }
}

TEST(HttpClient, BodySinkMayStopTheTransfer) {
    NoProxyEnv clean;
    FakeHttpServer server;
    // The second chunk would come only after the server stops: a stop that did not end the transfer
    // shows as a stall failure.
    server.on("GET", "/stream",
              Reply{.content_type = "text/event-stream",
                    .chunks = std::vector<std::string>{"data: 1\n\n", "data: 2\n\n"},
                    .chunk_delay = 60s});
    SinkLog log{.stop_after = 1};
    auto answer = http::send({.url = server.url("/stream"), .stall_limit = 5s, .body_sink = log.sink()});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_TRUE(answer->stopped);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(log.bytes, "data: 1\n\n");
}

TEST(HttpClient, BodySinkFailuresKeepTheirKinds) {
    NoProxyEnv clean;
    FakeHttpServer server;
    server.on("GET", "/missing", Reply::text("not here", 404));
    server.on("GET", "/boom", Reply::text("fine"));

    SinkLog unused;
    auto missing = http::send({.url = server.url("/missing"), .body_sink = unused.sink()});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, http::FailureKind::status);
    EXPECT_EQ(missing.error().body, "not here") << "an error body is text for the failure, not for the sink";
    EXPECT_TRUE(unused.sizes.empty());

    FakeHttpServer stalling;  // its stalled handler keeps a thread until the server stops
    stalling.on("GET", "/stall",
                Reply{.content_type = "text/plain", .chunks = std::vector<std::string>{"x", "y"}, .chunk_delay = 60s});
    SinkLog partial;
    auto stalled = http::send({.url = stalling.url("/stall"), .stall_limit = 1s, .body_sink = partial.sink()});
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().kind, http::FailureKind::body_unreadable);
    EXPECT_TRUE(stalled.error().timed_out);
    EXPECT_EQ(stalled.error().status, 200);
    EXPECT_EQ(partial.bytes, "x");

    http::BodySink throwing = [](const http::Response&, std::string_view) -> http::SinkVerdict {
        throw std::runtime_error("receiver broke");
    };
    EXPECT_THROW((void)http::send({.url = server.url("/boom"), .body_sink = throwing}), std::runtime_error);
}

TEST(HttpClient, LoopbackHosts) {
    for (auto host : {"localhost", "LOCALHOST", "127.0.0.1", "127.8.9.10", "::1", "[::1]"})
        EXPECT_TRUE(http::is_loopback_host(host)) << host;
    for (auto host : {"128.0.0.1", "10.0.0.1", "localhost.example", "::2", "example.com", ""})
        EXPECT_FALSE(http::is_loopback_host(host)) << host;
}

TEST(FakeGateway, StreamsServerSentEvents) {
    NoProxyEnv clean;
    FakeGateway gateway;
    gateway.stream("POST", "/v1/responses",
                   {{"response.created", R"({"id":"r1"})"}, {"", "[DONE]"}}, 5ms);
    http::Request request{.method = "POST", .url = gateway.url("/v1/responses"), .bearer = "gw"};
    http::set_json_body(request, "{}");
    auto reply = http::send(request);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->body, "event: response.created\ndata: {\"id\":\"r1\"}\n\ndata: [DONE]\n\n");
    EXPECT_THAT(*reply->header("content-type"), HasSubstr("text/event-stream"));
}
