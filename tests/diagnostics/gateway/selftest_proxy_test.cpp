// The self-test's gateway steps through a real proxy: which variable applies, when NO_PROXY goes
// direct, and that the proxy's password shows nowhere.
#include <gmock/gmock.h>

#include "diagnostics/gateway/gateway_client.hpp"
#include "diagnostics/gateway/selftest.hpp"
#include "selftest_world.hpp"
#include "tinyproxy_kit.hpp"

using namespace quarn;
using namespace quarn::testkit;
using history::SelftestStep;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Carries the planted password, so the search for secrets below also finds a leak of the proxy
// login.
const ProxyCredentials proxy_login{"probe-user", planted_proxy_password};

// A world whose gateway speaks https with the test CA, or plain http.
struct ProxiedWorld : SelftestWorld {
    // This and tls_gateway stay empty for plain http, and the gateway inherited from SelftestWorld
    // serves instead.
    std::optional<TestCertificates> certs;
    std::unique_ptr<FakeGateway> tls_gateway;

    // Sets up the same answers behind either scheme. The admin server's reply and config.toml name
    // the same base address, so between the cases only the way to the gateway differs.
    explicit ProxiedWorld(bool https) {
        if (https) {
            certs = TestCertificates::create(home.root());
            tls_gateway = std::make_unique<FakeGateway>(*certs);
            // Without the test CA the client would reject the gateway's certificate, and no https
            // case could pass.
            history::set_gateway_roots(certs->ca_file);
        }
        FakeGateway& gw = tls_gateway ? *tls_gateway : gateway;
        admin.on("GET", me_config_path, Reply::json(me_config_body(gw.url("/v1"), {"gpt-5.5"})));
        write_file(home.codex_home() / "config.toml", managed_config_toml(gw.url("/v1")));
        gw.on("GET", "/v1/models", Reply::json(R"({"data":[]})"));
        gw.stream("POST", "/v1/responses",
                  {{"response.created", R"({"type":"response.created","response":{"id":"resp_p"}})"},
                   {"response.completed", R"({"type":"response.completed","response":{"id":"resp_p"}})"}});
    }
    // The roots are set outside the world and outlast it; left in place, the next test would run
    // with this world's CA file.
    ~ProxiedWorld() { history::set_gateway_roots(std::nullopt); }
    std::size_t gateway_requests() const { return (tls_gateway ? *tls_gateway : gateway).requests().size(); }
};

// Looks through titles as well as details. A password that is not one of the planted ones needs
// its own check.
void expect_no_proxy_secret(const std::vector<SelftestStep>& steps) {
    for (const auto& s : steps)
        for (const char* secret : {planted_proxy_password, planted_gateway_token, planted_access}) {
            EXPECT_THAT(s.detail, Not(HasSubstr(secret)));
            EXPECT_THAT(s.step, Not(HasSubstr(secret)));
        }
}

}  // namespace

// The steps pass whether a request went through the proxy or around it, so each case also compares
// the proxy's own count of requests with via_proxy. A blank variable counts as unset: with
// HTTPS_PROXY holding two spaces, https_proxy applies.
TEST(GatewaySelftestProxy, ThroughARealProxyOrDirect) {
    struct Case {
        const char* name;
        bool https;
        bool proxy_auth;
        // Variables to set; "{proxy}" becomes the proxy's address, "{login}" its "user:password@".
        std::vector<std::pair<std::string, std::string>> vars;
        bool via_proxy;
    };
    const Case cases[] = {
        {"HTTPS_PROXY for an https gateway (CONNECT)", true, false, {{"HTTPS_PROXY", "http://{proxy}"}}, true},
        {"HTTPS_PROXY with BasicAuth", true, true, {{"HTTPS_PROXY", "http://{login}{proxy}"}}, true},
        {"bare host:port in https_proxy, HTTPS_PROXY blank",
         true,
         false,
         {{"HTTPS_PROXY", "  "}, {"https_proxy", "{proxy}"}},
         true},
        {"HTTP_PROXY for an http gateway", false, false, {{"HTTP_PROXY", "http://{proxy}"}}, true},
        {"HTTP_PROXY with BasicAuth for an http gateway", false, true, {{"http_proxy", "http://{login}{proxy}"}}, true},
        {"ALL_PROXY after the scheme's own variables", true, false, {{"ALL_PROXY", "http://{proxy}"}}, true},
        {"HTTP_PROXY is not used for https", true, false, {{"HTTP_PROXY", "http://{proxy}"}}, false},
        {"NO_PROXY * goes direct", true, false, {{"HTTPS_PROXY", "http://{proxy}"}, {"NO_PROXY", "*"}}, false},
        {"no_proxy when NO_PROXY is blank",
         false,
         false,
         {{"HTTP_PROXY", "http://{proxy}"}, {"NO_PROXY", " "}, {"no_proxy", "example.com,127.0.0.1"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxiedWorld w(c.https);
        TinyProxy proxy(c.proxy_auth ? std::optional(proxy_login) : std::nullopt);
        // Copied by value, so filling in the placeholders leaves the table as it is.
        for (auto [name, value] : c.vars) {
            // Both placeholders are 7 characters long. With a login, "{login}{proxy}" becomes
            // "user:password@host:port"; the loop ends because the text put in holds no
            // placeholder.
            for (std::size_t at; (at = value.find("{proxy}")) != std::string::npos;)
                value.replace(at, 7, proxy.authority());
            for (std::size_t at; (at = value.find("{login}")) != std::string::npos;)
                value.replace(at, 7, proxy_login.user + ":" + proxy_login.password + "@");
            w.home.env().set(name, value);
        }
        auto steps = w.run("en");
        // Records 0 to 2 are sign-in, configuration fetch and config.toml; 3 and 4 are the
        // gateway's GET /models and POST /responses.
        ASSERT_EQ(steps.size(), 5u);
        EXPECT_TRUE(steps[3].ok) << steps[3].detail;
        EXPECT_TRUE(steps[4].ok) << steps[4].detail;
        // One for each gateway step, on either way; more would mean a retry.
        EXPECT_EQ(w.gateway_requests(), 2u);
        EXPECT_EQ(proxy.requests_seen() > 0, c.via_proxy);
        expect_no_proxy_secret(steps);
    }
}

// A refused login looks different by scheme. For https the tunnel never opens, so the gateway
// gives no answer and step 4 reports a network error. For http the proxy's refusal is itself an
// HTTP answer, and step 4 shows it as the raw body.
TEST(GatewaySelftestProxy, ProxyFailuresShowNoPassword) {
    struct Case {
        const char* name;
        bool https;
        std::string password;  // what the variable carries
        std::string detail;    // of step 4
    };
    const Case cases[] = {
        {"https: wrong password, the tunnel is refused", true, "wrong-pass", "Network/DNS error: "},
        {"http: wrong password, the proxy answers itself", false, "wrong-pass", "raw: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxiedWorld w(c.https);
        TinyProxy proxy(proxy_login);
        std::string value = "http://probe-user:" + c.password + "@" + proxy.authority();
        w.home.env().set(c.https ? "HTTPS_PROXY" : "HTTP_PROXY", value);
        auto steps = w.run("en");
        ASSERT_EQ(steps.size(), 5u);
        EXPECT_FALSE(steps[3].ok);
        EXPECT_THAT(steps[3].detail, HasSubstr(c.detail));
        EXPECT_FALSE(steps[4].ok);
        // expect_no_proxy_secret does not know this password, so it is searched for here.
        for (const auto& s : steps) EXPECT_THAT(s.detail, Not(HasSubstr(c.password)));
        // Neither step may reach the gateway by going around a proxy that refuses.
        EXPECT_EQ(w.gateway_requests(), 0u);
    }
    // A proxy that is not there: the client's text names it, masked.
    ProxiedWorld w(true);
    // This time the planted password is used, so the shared check covers it.
    std::string dead = "http://probe-user:" + std::string(planted_proxy_password) +
                       "@127.0.0.1:" + std::to_string(unused_loopback_port());
    w.home.env().set("HTTPS_PROXY", dead);
    auto steps = w.run("zh");
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_THAT(steps[3].detail, HasSubstr("网络/DNS 错误: "));
    EXPECT_THAT(steps[4].detail, HasSubstr("网络错误: "));
    expect_no_proxy_secret(steps);
}

TEST(GatewaySelftestProxy, ASuffixInNoProxyGoesDirect) {
    // A name no resolver knows: through the proxy it fails at the proxy, directly at the name lookup.
    for (bool exempt : {true, false}) {
        SCOPED_TRACE(exempt ? "exempt" : "proxied");
        SelftestWorld w;
        TinyProxy proxy;
        w.admin.on("GET", me_config_path, Reply::json(w.me_config_body("https://gw.quarn-test.invalid/v1", {"m"})));
        w.home.env().set("HTTPS_PROXY", "http://" + proxy.authority());
        // The entry starts with a dot and follows a blank after the comma; gw.quarn-test.invalid
        // has to match it all the same.
        if (exempt) w.home.env().set("NO_PROXY", "localhost, .quarn-test.invalid");
        auto steps = w.run("en");
        ASSERT_EQ(steps.size(), 5u);
        // Fails either way, so only the proxy's count tells the two routes apart.
        EXPECT_FALSE(steps[3].ok);
        EXPECT_EQ(proxy.requests_seen() > 0, !exempt);
    }
}

// A variable or base address the client cannot use is found before anything is sent: both gateway
// steps then carry the same text and no status. The first three records still come, as the count
// of five shows.
TEST(GatewaySelftestProxy, SetupFailuresEndTheRunAfterFiveRecords) {
    struct Case {
        const char* name;
        std::string base;
        std::vector<std::pair<std::string, std::string>> vars;
        std::string reason;
    };
    // The reason names the variable in the spelling that was set, so http_proxy stays lower case.
    const Case cases[] = {
        {"socks5 proxy",
         "https://gw.example/v1",
         {{"HTTPS_PROXY", "socks5://127.0.0.1:1080"}},
         "HTTPS_PROXY is malformed or uses an unsupported proxy scheme"},
        {"https proxy scheme",
         "http://127.0.0.1:9/v1",
         {{"http_proxy", "https://127.0.0.1:3128"}},
         "http_proxy is malformed or uses an unsupported proxy scheme"},
        {"no host",
         "https://gw.example/v1",
         {{"ALL_PROXY", "http://"}},
         "ALL_PROXY is malformed or uses an unsupported proxy scheme"},
        {"another scheme",
         "ftp://gw.example/v1",
         {{"HTTPS_PROXY", "http://127.0.0.1:3128"}},
         "gateway URL uses an unsupported scheme"},
        {"not a URL", "gw.example/v1", {}, "gateway URL is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelftestWorld w;
        w.admin.on("GET", me_config_path, Reply::json(w.me_config_body(c.base, {"gpt-5.5"})));
        for (const auto& [name, value] : c.vars) w.home.env().set(name, value);
        auto steps = w.run("en");
        ASSERT_EQ(steps.size(), 5u);
        const std::string detail =
            "Proxy configuration error: " + c.reason + ". Fix or remove the variable, then restart quarn.";
        for (std::size_t i : {3u, 4u}) {
            EXPECT_FALSE(steps[i].ok);
            EXPECT_EQ(steps[i].http_status, std::nullopt);
            EXPECT_EQ(steps[i].detail, detail);
        }
    }
}
