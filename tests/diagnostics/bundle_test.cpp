// The diagnostic bundle on stand-in tools, a scripted account and gateway, and probe servers in a
// private network: its sections, its languages, and that no planted secret reaches it.
#include "diagnostics/bundle.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include "bundle_world.hpp"
#include "diagnostics/commands.hpp"

using namespace quarn;
using namespace quarn::testkit;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string event_line(const std::string& ts, const std::string& type, const std::string& status,
                       const std::string& summary, const std::optional<std::string>& error = std::nullopt) {
    json::Record event = {{"id", "id-" + ts},   {"ts", ts},         {"type", type},
                          {"summary", summary}, {"status", status}, {"payload", json::Record::object()}};
    if (error) event["error"] = *error;
    return json::dump(event) + "\n";
}

// The lines of the section with this title, without its heading and the empty line after it.
std::vector<std::string> section(const std::string& bundle, const std::string& title) {
    std::vector<std::string> lines;
    bool inside = false;
    std::size_t start = 0;
    while (start < bundle.size()) {
        std::size_t end = bundle.find('\n', start);
        if (end == std::string::npos) end = bundle.size();
        std::string line = bundle.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("== ")) {
            inside = line == "== " + title + " ==";
            continue;
        }
        if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
}

// Six addresses for the gateway host; the system resolver for the rest.
history::Resolver six_for_localhost() {
    return [](std::string_view host) -> Result<std::vector<std::string>> {
        if (host == "localhost")
            return std::vector<std::string>{"10.0.0.1", "10.0.0.2", "2001:db8::1", "10.0.0.4", "10.0.0.5", "10.0.0.6"};
        return history::system_resolve(host);
    };
}

}  // namespace

TEST(DiagnosticBundle, TheWholeTextInEnglish) {
    BundleWorld w;
    (void)w.store->remove("access_token");
    w.gateway_only();
    w.probes.resolve = six_for_localhost();
    w.home.env().set("HTTP_PROXY", "http://alice:s3cret@proxy.corp:3128");
    w.home.env().set("https_proxy", "http://proxy.corp:3128");
    w.home.env().set("NO_PROXY", "");
    w.log_activity(event_line("2026-12-01T09:00:00Z", "config.apply", "failed", "could not write") +
                   event_line("2026-12-03T08:00:00Z", "codex.launch", "ok", "started") +
                   event_line("2026-12-02T10:00:00Z", "codex.install", "failed", "install failed", "disk full"));

    EXPECT_EQ(
        w.bundle("en"),
        "== System & client ==\n"
        "OS: macos 14.6.1 (x86_64)\n"
        "quarn: v0.7.1\n"
        "codex: 26.1.0\n"
        "deviceId: device-0123456789abcdef\n"
        "activeWorkspaceId: server-default\n"
        "\n== quarn config (config.toml) ==\n"
        "model = \"gpt-5.5\"\n"
        "model_provider = \"quarn\"\n"
        "base_url = \"" +
            w.gateway.url("/v1") +
            "\"\n"
            "experimental_bearer_token = [redacted]\n"
            "\n== Local network environment ==\n"
            "env HTTP_PROXY: http://***@proxy.corp:3128\n"
            "env https_proxy: http://proxy.corp:3128\n"
            "System proxy: unavailable (scutil failed)\n"
            "DNS localhost: 10.0.0.1, 10.0.0.2, 2001:db8::1, 10.0.0.4\n"
            "DNS 127.0.0.1: 127.0.0.1\n"
            "Direct localhost: reachable (HTTP 200)\n"
            "Direct 127.0.0.1: reachable (HTTP 404)\n"
            "Certificate issuer: unavailable (client dependency limitation)\n"
            "\n== Recent errors (local) ==\n"
            "[2026-12-02T10:00:00Z] codex.install disk full\n"
            "[2026-12-01T09:00:00Z] config.apply could not write\n"
            "\n== Connection self-test ==\n"
            "FAIL Login state (keychain access token): No access token found —— please log out and log in again\n");
    auto probes = w.probe_server.requests();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0].path, "/v1/models");
    EXPECT_EQ(probes[1].path, "/");
}

TEST(DiagnosticBundle, TheLanguageIsEnglishOnlyForExactlyEn) {
    BundleWorld w;
    (void)w.store->remove("access_token");
    for (const char* lang : {"en", "EN", "en-US", ""}) {
        SCOPED_TRACE(lang);
        bool english = std::string(lang) == "en";
        auto text = w.bundle(lang);
        EXPECT_TRUE(text.starts_with(english ? "== System & client ==\n" : "== 系统与客户端 ==\n"));
        EXPECT_THAT(text, HasSubstr(english ? "\n\n== Connection self-test ==\nFAIL Login state"
                                            : "\n\n== 连接自检 ==\nFAIL 登录态"));
        EXPECT_THAT(text, HasSubstr(english ? "Direct localhost: reachable (HTTP 200)\n"
                                            : "直连 localhost: 可达（HTTP 200）\n"));
        EXPECT_THAT(text, HasSubstr(english ? "\n(none)\n" : "\n（无记录）\n"));
    }
}

TEST(DiagnosticBundle, TheWorkspaceLine) {
    struct Case {
        const char* name;
        std::function<void(MemorySecretStore&)> stored;
        std::string line;
    };
    const Case cases[] = {
        {"none stored", [](MemorySecretStore&) {}, "activeWorkspaceId: server-default"},
        {"a choice", [](MemorySecretStore& s) { (void)s.set("active_workspace", "ws-42"); },
         "activeWorkspaceId: ws-42"},
        {"an empty choice", [](MemorySecretStore& s) { (void)s.set("active_workspace", ""); }, "activeWorkspaceId: "},
        {"the read fails", [](MemorySecretStore& s) { s.fail_on("active_workspace", "store is locked"); },
         "activeWorkspaceId: server-default"},
    };
    BundleWorld w;
    (void)w.store->remove("access_token");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)w.store->remove("active_workspace");
        w.store->clear_failure("active_workspace");
        c.stored(*w.store);
        auto lines = section(w.bundle("en"), "System & client");
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[4], c.line);
    }
}

TEST(DiagnosticBundle, SectionsFromToolsAndTheLog) {
    BundleWorld w;
    (void)w.store->remove("access_token");

    std::string scutil = "<dictionary> {\n  ExceptionsList : <array> {\n";
    std::vector<std::string> kept;
    for (int i = 1; i <= 20; ++i) {
        std::string line = fmt::format("HTTPPort{} : {}", i, 3000 + i);
        scutil += "    " + line + "\n    junk line " + std::to_string(i) + "\n";
        if (i <= 12) kept.push_back(line);
    }
    w.tools.add("scutil", "[ \"$1\" = --proxy ] && cat <<'OUT'\n" + scutil + "OUT");
    // 401 lines: the only failure is the oldest, which falls outside the last 400.
    std::string log = event_line("2026-01-01T00:00:00Z", "old.failure", "failed", "gone");
    for (int i = 0; i < 400; ++i) log += event_line(fmt::format("2026-02-01T00:00:{:02}Z", i % 60), "t", "ok", "s");
    w.log_activity(log);

    auto text = w.bundle("en");
    std::string joined;
    for (const auto& line : kept) joined += (joined.empty() ? "" : "; ") + line;
    EXPECT_THAT(section(text, "Local network environment"), testing::Contains("System proxy: " + joined));
    EXPECT_THAT(section(text, "Recent errors (local)"), ElementsAre("(none)"));
    EXPECT_THAT(w.tools.calls("scutil"), ElementsAre(ElementsAre("--proxy")));
    EXPECT_THAT(w.tools.calls("sw_vers"), ElementsAre(ElementsAre("-productVersion")));

    // Seven failures among other records: the five newest, newest first; an error before its summary,
    // cut at 300 characters.
    const std::string long_error(320, 'e');
    w.log_activity(event_line("2026-03-01T00:00:03Z", "f3", "failed", "s3") +
                   event_line("2026-03-01T00:00:07Z", "f7", "failed", "s7", long_error) +
                   event_line("2026-03-01T00:00:01Z", "f1", "failed", "s1") +
                   event_line("2026-03-01T00:00:09Z", "ok", "ok", "fine") +
                   event_line("2026-03-01T00:00:05Z", "f5", "failed", "summary 5", "error 5") +
                   event_line("2026-03-01T00:00:02Z", "f2", "failed", "s2") +
                   event_line("2026-03-01T00:00:06Z", "f6", "failed", "s6") + "not a record\n" +
                   event_line("2026-03-01T00:00:04Z", "f4", "failed", "s4"));
    EXPECT_THAT(section(w.bundle("zh"), "最近错误（本地）"),
                ElementsAre("[2026-03-01T00:00:07Z] f7 " + std::string(300, 'e') + "…(截断)",
                            "[2026-03-01T00:00:06Z] f6 s6", "[2026-03-01T00:00:05Z] f5 error 5",
                            "[2026-03-01T00:00:04Z] f4 s4", "[2026-03-01T00:00:03Z] f3 s3"));
}

TEST(DiagnosticBundle, WithoutACodexHome) {
    BundleWorld w;
    (void)w.store->remove("access_token");
    w.home.env().unset("CODEX_HOME");
    w.home.env().unset("HOME");
    for (const char* lang : {"en", "zh"}) {
        SCOPED_TRACE(lang);
        bool english = std::string(lang) == "en";
        auto text = w.bundle(lang);
        EXPECT_THAT(section(text, english ? "quarn config (config.toml)" : "quarn 配置（config.toml）"),
                    ElementsAre(english ? "failed to read config.toml" : "读取 config.toml 失败"));
        EXPECT_THAT(section(text, english ? "Recent errors (local)" : "最近错误（本地）"),
                    ElementsAre(english ? "(none)" : "（无记录）"));
        EXPECT_EQ(section(text, english ? "Connection self-test" : "连接自检").size(), 1u);
    }
}

TEST(DiagnosticBundle, NoPlantedSecretReachesTheTextOrStandardError) {
    const std::string config_token = "cfg-token-91c2aa";
    const std::string url_password = "url-pass-55d01f";
    const std::string url_key = "url-key-0e77b3";
    const std::string summary_token = "sum-token-c0ffee";
    const std::vector<std::string> planted{
        planted_access, planted_refresh, planted_gateway_token, planted_proxy_password, config_token,
        url_password,   url_key,         summary_token};
    // The token as a plain, an indented, a dotted-key and an inline-table line; an address with user
    // information and a key in its query.
    const std::string extra = fmt::format(R"(experimental_bearer_token = "{0}"
  experimental_bearer_token = "{0}"
model_providers.quarn.experimental_bearer_token = "{0}"
model_providers.other = {{ name = "o", experimental_bearer_token = "{0}" }}
base_url = "https://bob:{1}@gw.example/v1?key={2}"
)",
                                          config_token, url_password, url_key);
    struct Scenario {
        const char* name;
        std::function<void(BundleWorld&)> setup;
    };
    const Scenario scenarios[] = {
        {"the configuration's body is no JSON and holds the token",
         [](BundleWorld& w) {
             w.gateway_only();
             w.admin.on("GET", me_config_path,
                        Reply::text(std::string(R"({"token":")") + planted_gateway_token + R"(","base_url":)"));
         }},
        {"the gateway answers 401 echoing the token",
         [](BundleWorld& w) {
             w.gateway.on("GET", "/v1/models",
                          Reply::json(std::string(R"({"error":{"message":"Incorrect API key provided: )") +
                                          planted_gateway_token + R"(","token":")" + planted_gateway_token +
                                          R"(","header":"Authorization: Bearer )" + planted_gateway_token + "\"}}",
                                      401));
             w.standard_gateway();
         }},
    };
    for (const auto& sc : scenarios)
        for (const char* lang : {"zh", "en"}) {
            SCOPED_TRACE(std::string(sc.name) + " / " + lang);
            BundleWorld w;
            sc.setup(w);
            write_file(w.home.codex_home() / "config.toml",
                       managed_config_toml(w.gateway.url("/v1"), "responses", extra));
            for (auto name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"})
                w.home.env().set(name, std::string("http://carol:") + planted_proxy_password + "@proxy.corp:3128");
            w.home.env().set("NO_PROXY", "127.0.0.1,localhost");
            w.log_activity(event_line("2026-04-01T00:00:00Z", "gateway.call", "failed",
                                      "401 for Authorization: Bearer " + summary_token));

            testing::internal::CaptureStderr();
            auto text = w.bundle(lang);
            std::string err = testing::internal::GetCapturedStderr();
            for (const auto& secret : planted) {
                EXPECT_THAT(text, Not(HasSubstr(secret)));
                EXPECT_THAT(err, Not(HasSubstr(secret)));
            }
            // The kept lines are still there, redacted.
            auto config =
                section(text, lang == std::string("en") ? "quarn config (config.toml)" : "quarn 配置（config.toml）");
            EXPECT_THAT(config, testing::Contains("experimental_bearer_token = [redacted]"));
            EXPECT_THAT(config,
                        testing::Contains(testing::StartsWith("model_providers.quarn.experimental_bearer_token")));
            EXPECT_THAT(config, testing::Contains(testing::StartsWith("base_url = \"https://gw.example/v1")));
            EXPECT_THAT(text, HasSubstr("env HTTP_PROXY: http://***@proxy.corp:3128\n"));
            EXPECT_THAT(text, HasSubstr("OK   "));
            EXPECT_THAT(text, HasSubstr("\nFAIL "));
        }
}

TEST(DiagnosticBundleCommand, AnswersNullAndBroadcastsTheText) {
    BundleWorld w;
    (void)w.store->remove("access_token");
    shell::CommandHandlers handlers;
    history::bind_diagnostic_commands(handlers);
    auto host = shared_app_host();
    std::size_t before = host->emitted("diagnostic-bundle-done").size();
    auto answer = shell::dispatch(handlers, "diagnostic_bundle",
                                  shell::CallBody::from_json({{"adminUrl", w.admin.origin()}, {"lang", "en"}}), host);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    ASSERT_TRUE(wait_for_started_threads(std::chrono::seconds(60)));
    auto done = host->emitted("diagnostic-bundle-done");
    ASSERT_EQ(done.size(), before + 1);
    auto payload = json::Map::parse(done.back().payload);
    ASSERT_TRUE(payload.is_string());
    auto text = payload.get<std::string>();
    EXPECT_TRUE(text.starts_with("== System & client ==\nOS: macos 14.6.1 (")) << text;
    EXPECT_TRUE(
        text.ends_with("\n\n== Connection self-test ==\nFAIL Login state (keychain access token): No access "
                       "token found —— please log out and log in again\n"))
        << text;
    // The build's own hosts cannot be resolved in the private network.
    EXPECT_THAT(text, HasSubstr("\nDNS gateway.quarn.example: resolution failed: "));
    EXPECT_THAT(text, HasSubstr("\nDirect downloads.quarn.example: unreachable — DNS resolution failed: "));
}

// The bundle runs the self-test, whose streaming request meets a gateway that never answers or one that
// only sends comments: the bundle still returns, and its self-test section names the limit that ran out.
TEST(DiagnosticBundle, ASilentOrPingDripGatewayEndsAtTheBundleLimit) {
    const Reply replies[] = {
        Reply{.body = "{}", .delay = std::chrono::minutes(10)},
        Reply{.content_type = "text/event-stream",
              .chunks = std::vector<std::string>(100000, ": ping\n\n"),
              .chunk_delay = std::chrono::milliseconds(20)},
    };
    for (const auto& reply : replies) {
        BundleWorld w;
        w.gateway.on("POST", "/v1/responses", reply);
        w.standard_gateway();
        std::string text = history::build_diagnostic_bundle(w.admin_origin, "en", w.probes, std::chrono::seconds(3));
        EXPECT_THAT(text, HasSubstr("the self-test's overall limit of "));
        EXPECT_THAT(text, HasSubstr(" s ran out"));
    }
}
