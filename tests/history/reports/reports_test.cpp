#include <gmock/gmock.h>

#include "../../account/admin_kit.hpp"
#include "../../codex_control/codex_world.hpp"
#include "account/auth_session.hpp"
#include "build_settings.hpp"
#include "history/reports/commands.hpp"
#include "history/reports/error_report.hpp"
#include "platform/thread.hpp"

using namespace quarn;
using namespace quarn::testkit;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

constexpr const char* stored_access = "acc-7d2f91";
constexpr const char* version_path = "/api/v1/me/version";
constexpr const char* feedback_path = "/api/v1/me/feedback-token";
constexpr const char* error_path = "/api/v1/me/error";

// A signed-in account whose report commands run through the real dispatcher.
struct ReportWorld : AdminWorld {
    shell::CommandHandlers handlers;
    std::shared_ptr<FakeHost> page = std::make_shared<FakeHost>();

    ReportWorld() {
        history::bind_report_commands(handlers);
        sign_in(stored_access, "ref-3c81e0");
    }
    ~ReportWorld() { (void)wait_for_started_threads(std::chrono::seconds(20)); }

    // Runs the command and gives the one envelope it broadcast.
    json::Record call(const std::string& command, const std::string& admin_url, const std::string& req_id = "r1") {
        std::size_t before = page->emitted().size();
        auto answer = shell::dispatch(handlers, command,
                                      shell::CallBody::from_json({{"adminUrl", admin_url}, {"reqId", req_id}}), page);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json, "null");
        EXPECT_TRUE(page->wait_for_emits(before + 1));
        EXPECT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
        auto all = page->emitted();
        EXPECT_EQ(all.size(), before + 1);
        return all.back().json();
    }
};

void expect_failure(const json::Record& envelope, const std::string& error) {
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_TRUE(envelope["data"].is_null());
    EXPECT_EQ(envelope["error"], error);
}

void expect_body(const json::Record& envelope, const std::string& body) {
    EXPECT_EQ(envelope["ok"], true);
    EXPECT_EQ(envelope["data"], body);
    EXPECT_TRUE(envelope["error"].is_null());
}

}  // namespace

TEST(VersionReport, PostsTheDeviceAndVersionAndPassesTheBodyOnUnread) {
    const std::vector<std::string> bodies = {R"({"forceUpdate":true,"minVersion":"0.9.0"})", "<html>fine</html>"};
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        ReportWorld w;
        w.admin.on("POST", version_path, Reply::text(body));
        expect_body(w.call("report_version", w.admin.origin() + "//", "v-1"), body);
        auto sent = w.admin.requests_to(version_path);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].header("authorization"), std::string("Bearer ") + stored_access);
        EXPECT_EQ(sent[0].header("content-type"), "application/json");
        // Before setup stored the app version, the fallback goes out.
        EXPECT_EQ(sent[0].body, R"({"deviceId":"device-0123456789abcdef","platform":"macos","version":"0.7.1"})");
        EXPECT_EQ(w.admin.requests().size(), 1u);
    }
}

TEST(VersionReport, SendsTheStoredAppVersion) {
    ReportWorld w;
    shell::set_client_version("1.4.2");
    w.admin.on("POST", version_path, Reply::json("{}"));
    expect_body(w.call("report_version", w.admin.origin()), "{}");
    auto sent = w.admin.requests_to(version_path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body)->at("version"), "1.4.2");
}

TEST(VersionReport, FailuresComeBackInTheEnvelope) {
    struct Case {
        const char* name;
        std::function<void(ReportWorld&)> setup;
        std::function<std::string(ReportWorld&)> error;
        std::size_t requests;
    };
    const Case cases[] = {
        // An expired token is reported like any other status: no refresh is tried.
        {"401",
         [](ReportWorld& w) {
             w.admin.on("POST", version_path, Reply::json(R"({"error":"expired"})", 401));
             w.admin.on("POST", refresh_path, Reply::json(R"({"access":"at-2","refresh":"rt-2"})"));
         },
         [](ReportWorld& w) { return w.admin.url(version_path) + ": status code 401"; }, 1},
        {"500", [](ReportWorld& w) { w.admin.on("POST", version_path, Reply::text("down", 500)); },
         [](ReportWorld& w) { return w.admin.url(version_path) + ": status code 500"; }, 1},
        {"no access token", [](ReportWorld& w) { (void)w.store->remove("access_token"); },
         [](ReportWorld&) { return std::string("未登录"); }, 0},
        {"empty access token", [](ReportWorld& w) { (void)w.store->set("access_token", ""); },
         [](ReportWorld&) { return std::string("未登录"); }, 0},
        {"keychain failure", [](ReportWorld& w) { w.store->fail_on("access_token", "secret service gone"); },
         [](ReportWorld&) { return std::string("secret service gone"); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportWorld w;
        c.setup(w);
        expect_failure(w.call("report_version", w.admin.origin(), "v-2"), c.error(w));
        EXPECT_EQ(w.admin.requests().size(), c.requests);
        EXPECT_THAT(w.admin.requests_to(refresh_path), IsEmpty());
    }
}

TEST(FeedbackToken, RefreshesOnceAfterA401) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::optional<Reply> refresh;
        std::function<void(ReportWorld&)> setup;
        std::function<std::string(ReportWorld&)> error;  // empty: the second body
        std::size_t gets;
    };
    const std::string second = R"({"ssoToken":"sso-2"})";
    auto failed = [](int status) {
        return [status](ReportWorld& w) {
            return "feedback token 请求失败: " + w.admin.url(feedback_path) + ": status code " + std::to_string(status);
        };
    };
    const Case cases[] = {
        {"401, refresh, second body",
         {Reply::json("{}", 401), Reply::json(second)},
         Reply::json(R"({"access":"at-2","refresh":"rt-2"})"),
         nullptr,
         nullptr,
         2},
        {"two 401s",
         {Reply::json("{}", 401)},
         Reply::json(R"({"access":"at-2","refresh":"rt-2"})"),
         nullptr,
         failed(401),
         2},
        {"refresh refused",
         {Reply::json("{}", 401), Reply::json(second)},
         Reply::json("{}", 401),
         nullptr,
         [](ReportWorld&) { return std::string(account::session_revoked); },
         1},
        {"no refresh token",
         {Reply::json("{}", 401), Reply::json(second)},
         std::nullopt,
         [](ReportWorld& w) { (void)w.store->remove("refresh_token"); },
         [](ReportWorld&) { return std::string(account::no_refresh_token); },
         1},
        {"other status, no refresh", {Reply::text("oops", 502)}, std::nullopt, nullptr, failed(502), 1},
        {"no access token",
         {Reply::json(second)},
         std::nullopt,
         [](ReportWorld& w) { (void)w.store->remove("access_token"); },
         [](ReportWorld&) { return std::string("未登录"); },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportWorld w;
        for (const auto& reply : c.replies) w.admin.on("GET", feedback_path, reply);
        if (c.refresh) w.admin.on("POST", refresh_path, *c.refresh);
        if (c.setup) c.setup(w);
        auto envelope = w.call("feedback_token", w.admin.origin() + "/", "f-1");
        EXPECT_EQ(envelope["req_id"], "f-1");
        if (c.error)
            expect_failure(envelope, c.error(w));
        else
            expect_body(envelope, second);
        auto gets = w.admin.requests_to(feedback_path);
        ASSERT_EQ(gets.size(), c.gets);
        if (gets.size() > 0) {
            EXPECT_EQ(gets[0].header("authorization"), std::string("Bearer ") + stored_access);
        }
        if (gets.size() > 1) {
            EXPECT_EQ(gets[1].header("authorization"), "Bearer at-2");
        }
    }
}

TEST(AdminReports, CallsInFlightAnswerWithTheirOwnRequestId) {
    ReportWorld w;
    // The server names the host each version report was sent to; the one to "localhost" answers last.
    w.admin.on("POST", version_path, [](const RecordedRequest& request) {
        std::string host = request.header("host").value_or("");
        Reply reply = Reply::json(R"({"host":")" + host.substr(0, host.find(':')) + R"("})");
        if (host.starts_with("localhost")) reply.delay = std::chrono::milliseconds(400);
        return reply;
    });
    w.admin.on("GET", feedback_path, Reply::json(R"({"ssoToken":"s"})"));
    for (auto [command, origin, req_id] : {std::tuple{"report_version", w.admin.origin("localhost"), "version-slow"},
                                           std::tuple{"report_version", w.admin.origin(), "version-fast"},
                                           std::tuple{"feedback_token", w.admin.origin(), "feedback"}})
        EXPECT_EQ(shell::dispatch(w.handlers, command,
                                  shell::CallBody::from_json({{"adminUrl", origin}, {"reqId", req_id}}), w.page)
                      .json,
                  "null");
    ASSERT_TRUE(w.page->wait_for_emits(3));
    std::map<std::string, std::string> data;
    for (const auto& e : w.page->emitted()) {
        auto envelope = e.json();
        data[envelope["req_id"].get<std::string>()] = e.event + " " + envelope["data"].get<std::string>();
    }
    EXPECT_EQ(data, (std::map<std::string, std::string>{
                        {"version-slow", R"(version-report-result {"host":"localhost"})"},
                        {"version-fast", R"(version-report-result {"host":"127.0.0.1"})"},
                        {"feedback", R"(feedback-token-result {"ssoToken":"s"})"},
                    }));
}

TEST(ErrorReport, PostsSortedRedactedKeysUnderOneSlash) {
    CodexWorld codex;
    codex.add_bundle({.version = "26.1.0"});
    ReportWorld w;
    w.home.env().set("QUARN_ADMIN_URL", w.admin.origin() + "///");
    w.admin.on("POST", error_path, Reply::json("{}", 500));
    const std::string message = "fetch failed: Authorization: Bearer live-tok-91ab3 at https://u:pw-77@h.example/x";
    const std::string stack = "Error: boom\n    at send (api_key=sk-stack0123456789abcdef)";
    auto answer = shell::dispatch(
        w.handlers, "report_error",
        shell::CallBody::from_json({{"message", message}, {"stack", stack}, {"kind", "unhandledrejection"}}), w.page);
    EXPECT_EQ(answer.json, "null");
    ASSERT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
    auto sent = w.admin.requests_to(error_path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(w.admin.requests().size(), 1u) << "no retry after the 500";
    EXPECT_EQ(sent[0].header("authorization"), std::string("Bearer ") + stored_access);
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    for (const char* secret : {"live-tok-91ab3", "pw-77", "sk-stack0123456789abcdef"})
        EXPECT_THAT(sent[0].body, Not(HasSubstr(secret)));
    auto body = json::parse_strict_ordered(sent[0].body);
    ASSERT_TRUE(body) << sent[0].body;
    std::vector<std::string> keys;
    for (const auto& [key, value] : body->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "codexVersion", "kind", "message", "os", "stack"}));
    EXPECT_EQ((*body)["appVersion"], "0.7.1");
    EXPECT_EQ((*body)["codexVersion"], "26.1.0");
    EXPECT_EQ((*body)["kind"], "unhandledrejection");
    EXPECT_EQ((*body)["os"], "macos");
    EXPECT_THAT((*body)["message"].get<std::string>(), HasSubstr("fetch failed: "));
    EXPECT_THAT((*body)["stack"].get<std::string>(), HasSubstr("Error: boom"));
    EXPECT_THAT(w.page->emitted(), IsEmpty());
}

TEST(ErrorReport, TheConfigWritersReportCarriesItsKindAndNoStack) {
    CodexWorld codex;  // no Codex installed
    ReportWorld w;
    w.home.env().set("QUARN_ADMIN_URL", w.admin.origin());
    history::report_error("TOML parse error at line 3", std::nullopt, "config_selfvalidate");
    ASSERT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
    auto sent = w.admin.requests_to(error_path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"appVersion":"0.7.1","codexVersion":null,"kind":"config_selfvalidate",)"
                            R"("message":"TOML parse error at line 3","os":"macos","stack":null})");
}

TEST(ErrorReport, TheKindIsRedactedAndTheHeldTokenMaskedEverywhere) {
    CodexWorld codex;
    ReportWorld w;
    w.home.env().set("QUARN_ADMIN_URL", w.admin.origin());
    const std::string held = stored_access;
    history::report_error("echoed " + held, "at " + held, "Bearer kind-secret-42 sk-live-X-1234567890 " + held);
    ASSERT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
    auto sent = w.admin.requests_to(error_path);
    ASSERT_EQ(sent.size(), 1u);
    for (const std::string& secret : {held, std::string("kind-secret-42"), std::string("1234567890")})
        EXPECT_THAT(sent[0].body, Not(HasSubstr(secret)));
    auto body = json::parse_strict_ordered(sent[0].body);
    ASSERT_TRUE(body) << sent[0].body;
    EXPECT_EQ((*body)["kind"], "Bearer <redacted> <redacted> <redacted>");
    EXPECT_EQ((*body)["message"], "echoed <redacted>");
}

TEST(ErrorReport, NothingLeavesWithoutAnAccessToken) {
    struct Case {
        const char* name;
        std::function<void(ReportWorld&)> setup;
    };
    const Case cases[] = {
        {"missing", [](ReportWorld& w) { (void)w.store->remove("access_token"); }},
        {"empty", [](ReportWorld& w) { (void)w.store->set("access_token", ""); }},
        {"unreadable", [](ReportWorld& w) { w.store->fail_on("access_token", "locked"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportWorld w;
        w.home.env().set("QUARN_ADMIN_URL", w.admin.origin());
        c.setup(w);
        auto answer = shell::dispatch(w.handlers, "report_error",
                                      shell::CallBody::from_json({{"message", "m"}, {"stack", nullptr}}), w.page);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json, "null");
        ASSERT_TRUE(wait_for_started_threads(std::chrono::seconds(20)));
        EXPECT_THAT(w.admin.requests(), IsEmpty());
    }
}

TEST(ErrorReport, BaseIsTheEnvironmentsElseTheBuiltInOrigin) {
    TempHome home;
    home.env().set("QUARN_ADMIN_URL", "https://admin.example.test/base/");
    EXPECT_EQ(history::error_report_base(), "https://admin.example.test/base/");
    home.env().unset("QUARN_ADMIN_URL");
    EXPECT_EQ(history::error_report_base(), build_settings::admin_origin);
}
