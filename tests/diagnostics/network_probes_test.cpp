// The bundle's network probes: the reachability verdict of one GET, name resolution, and the lines
// picked from the system proxy output.
#include "diagnostics/reachability.hpp"

#include <gmock/gmock.h>

#include "build_settings.hpp"
#include "diagnostics/dns_probe.hpp"
#include "diagnostics/network_section.hpp"
#include "diagnostics/proxy_lines.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::history;
using namespace quarn::testkit;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Builds the failure of a request that got no HTTP answer. It sets no status, so the verdict has
// to come from the message text.
http::Outcome transport_failure(std::string message) {
    return std::unexpected(http::Failure{.kind = http::FailureKind::transport, .message = std::move(message)});
}

// Proxy variables would send the probes elsewhere; the tests want the direct path.
struct DirectEnv {
    // The constructor unsets the variables, so a test has to declare its DirectEnv before the
    // first probe.
    ScopedEnv env;
    DirectEnv() {
        // HTTP clients may read these names in either case, so unsetting one spelling could leave
        // the other in force.
        for (auto name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
            env.unset(name);
    }
};

}  // namespace

// An HTTP status means reachable, be it 200, 404 or 502 with a broken-off body; a transport
// failure means unreachable. Its message is searched for the words of each class without regard to
// case, and the first class that matches wins: "SSL connection timed out" is a time-out although
// it also mentions SSL.
TEST(ReachabilityVerdict, AnswersAndErrorClasses) {
    // Longer than the limit: 200 characters and the cut mark remain, and the mark is the same in
    // both languages.
    const std::string long_error(500, 'x');
    struct Case {
        const char* name;
        http::Outcome outcome;
        std::string chinese, english;
    };
    const Case cases[] = {
        {"an answer below 400", http::Response{.status = 200}, "可达（HTTP 200）", "reachable (HTTP 200)"},
        {"404 is an answer too",
         std::unexpected(http::Failure{.kind = http::FailureKind::status, .status = 404, .body = "nope"}),
         "可达（HTTP 404）", "reachable (HTTP 404)"},
        {"an answer whose body broke off",
         std::unexpected(http::Failure{.kind = http::FailureKind::body_unreadable, .message = "cut", .status = 502}),
         "可达（HTTP 502）", "reachable (HTTP 502)"},
        {"name lookup", transport_failure("Could not resolve host: x.invalid"),
         "不可达 — DNS 解析失败: Could not resolve host: x.invalid",
         "unreachable — DNS resolution failed: Could not resolve host: x.invalid"},
        {"upper-case letters still match", transport_failure("LOOKUP of gw failed"),
         "不可达 — DNS 解析失败: LOOKUP of gw failed", "unreachable — DNS resolution failed: LOOKUP of gw failed"},
        {"time-out before TLS: the table is read top down",
         transport_failure("SSL connection timed out after 10000 ms"),
         "不可达 — 超时: SSL connection timed out after 10000 ms",
         "unreachable — timeout: SSL connection timed out after 10000 ms"},
        {"reset", transport_failure("Recv failure: Connection reset by peer"),
         "不可达 — 连接重置: Recv failure: Connection reset by peer",
         "unreachable — connection reset: Recv failure: Connection reset by peer"},
        {"certificate", transport_failure("SSL certificate problem: self-signed certificate"),
         "不可达 — TLS/证书错误: SSL certificate problem: self-signed certificate",
         "unreachable — TLS/certificate error: SSL certificate problem: self-signed certificate"},
        {"refused", transport_failure("Couldn't connect to server (Connection refused)"),
         "不可达 — 连接被拒绝: Couldn't connect to server (Connection refused)",
         "unreachable — connection refused: Couldn't connect to server (Connection refused)"},
        {"anything else", transport_failure("Network is unreachable"), "不可达 — 其它: Network is unreachable",
         "unreachable — other: Network is unreachable"},
        {"a 500-character error is cut to 200", transport_failure(long_error),
         "不可达 — 其它: " + std::string(200, 'x') + "…(截断)",
         "unreachable — other: " + std::string(200, 'x') + "…(截断)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag selects the language, with true for English. The transport message is quoted
        // untranslated in both.
        EXPECT_EQ(reachability_verdict(c.outcome, false), c.chinese);
        EXPECT_EQ(reachability_verdict(c.outcome, true), c.english);
    }
}

// Probes a real TLS server on loopback. Its certificate comes from a CA made for the test, so a
// probe has to be given ca_file to get as far as an HTTP status.
TEST(ProbeReachability, AgainstLoopbackServers) {
    DirectEnv direct;
    TempDir dir;
    auto certs = TestCertificates::create(dir.path());
    FakeHttpServer server(certs);
    // 1 << 20 is 1,048,576 bytes; a body of this size must not turn the 200 into a failure.
    server.on("GET", "/big", Reply::text(std::string(1 << 20, 'b')));

    // No reply is set for this path, so the server answers 404, which still counts as reachable.
    EXPECT_EQ(probe_reachability(server.url("/missing"), true, certs.ca_file), "reachable (HTTP 404)");
    EXPECT_EQ(probe_reachability(server.url("/missing"), false, certs.ca_file), "可达（HTTP 404）");
    EXPECT_EQ(probe_reachability(server.url("/big"), true, certs.ca_file), "reachable (HTTP 200)");

    // The system's roots do not know the test CA.
    EXPECT_THAT(probe_reachability(server.url("/"), true), StartsWith("unreachable — TLS/certificate error: "));

    // Nothing listens on the unused port, so the connection is refused before TLS starts and no CA
    // file is needed.
    std::string refused = "https://127.0.0.1:" + std::to_string(unused_loopback_port()) + "/";
    EXPECT_THAT(probe_reachability(refused, true), StartsWith("unreachable — connection refused: "));
    EXPECT_THAT(probe_reachability(refused, false), StartsWith("不可达 — 连接被拒绝: "));
}

TEST(ProbeReachability, ANameThatDoesNotResolve) {
    // ASSERT ends the test here if the private network cannot be entered, so the lookup does not
    // run on the host's own network. The .invalid ending is reserved and has no public records.
    ASSERT_TRUE(enter_private_network());
    DirectEnv direct;
    EXPECT_THAT(probe_reachability("https://nothing-here.invalid/", true),
                StartsWith("unreachable — DNS resolution failed: "));
}

TEST(ProbeDns, WhatTheResolverGives) {
    const std::vector<std::string> six{"10.0.0.1", "10.0.0.2", "2001:db8::1", "10.0.0.4", "10.0.0.5", "10.0.0.6"};
    struct Case {
        const char* name;
        Result<std::vector<std::string>> answer;
        std::string chinese, english;
    };
    const Case cases[] = {
        {"six addresses show the first four", six, "10.0.0.1, 10.0.0.2, 2001:db8::1, 10.0.0.4",
         "10.0.0.1, 10.0.0.2, 2001:db8::1, 10.0.0.4"},
        {"one address", std::vector<std::string>{"192.0.2.7"}, "192.0.2.7", "192.0.2.7"},
        {"no address", std::vector<std::string>{}, "无解析记录", "no records"},
        {"a failure shows the resolver's message", fail("Name or service not known"),
         "解析失败: Name or service not known", "resolution failed: Name or service not known"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        // Captures by reference, so it returns the answer of the current case and notes the host
        // it was asked for.
        Resolver resolve = [&](std::string_view host) {
            asked.emplace_back(host);
            return c.answer;
        };
        EXPECT_EQ(probe_dns("gw.example", false, resolve), c.chinese);
        EXPECT_EQ(probe_dns("gw.example", true, resolve), c.english);
        // Two probes, one per language, must lead to exactly two lookups with the host unchanged.
        EXPECT_THAT(asked, ElementsAre("gw.example", "gw.example"));
    }
}

TEST(ProbeDns, TheSystemResolver) {
    ASSERT_TRUE(enter_private_network());
    auto loopback = system_resolve("127.0.0.1");
    ASSERT_TRUE(loopback) << loopback.error();
    EXPECT_THAT(*loopback, ElementsAre("127.0.0.1"));
    // Address literals come back as they are, in IPv6 as in IPv4.
    EXPECT_EQ(probe_dns("::1", true), "::1");
    // Checked by substring because localhost may resolve to ::1 as well.
    EXPECT_THAT(probe_dns("localhost", true), HasSubstr("127.0.0.1"));
    EXPECT_THAT(probe_dns("nothing-here.invalid", true), StartsWith("resolution failed: "));
    EXPECT_THAT(probe_dns("nothing-here.invalid", false), StartsWith("解析失败: "));
}

// Compares with the build settings, not with literal names, so the test still holds for a build
// that sets other hosts.
TEST(NetworkProbes, TheBuildsHostsAreProbed) {
    auto probes = build_network_probes();
    EXPECT_EQ(probes.gateway_host, build_settings::gateway_probe_host);
    EXPECT_EQ(probes.download_host, build_settings::download_probe_host);
    // The settings of this tree name no probe host: the default is the download origin's host.
    EXPECT_EQ(build_settings::download_probe_host, http::url_host(build_settings::download_origin).value().host);
}

// Kept lines lose their indentation and a trailing carriage return and stay in order.
// ExceptionsList is not among the kept keys, and "httpenable : 0" is dropped because keys are
// matched with their exact case.
TEST(SystemProxyLines, KeepsTheProxyLinesOnly) {
    EXPECT_THAT(system_proxy_lines("<dictionary> {\n  HTTPEnable : 1\n  HTTPProxy : proxy.corp\r\n"
                                   "  HTTPPort : 3128\n  ExceptionsList : <array> {\n  httpenable : 0\n"
                                   "  ProxyAutoConfigURLString : http://wpad/wpad.dat\n  PACEnabled : 0\n}\n"),
                ElementsAre("HTTPEnable : 1", "HTTPProxy : proxy.corp", "HTTPPort : 3128",
                            "ProxyAutoConfigURLString : http://wpad/wpad.dat", "PACEnabled : 0"));
    // Empty output and an empty dictionary both give an empty list, not an error.
    EXPECT_THAT(system_proxy_lines(""), ElementsAre());
    EXPECT_THAT(system_proxy_lines("<dictionary> {\n}\n"), ElementsAre());
}
