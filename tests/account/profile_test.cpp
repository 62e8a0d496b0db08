/*
 * Drives the profile query, the one-time console link and the workspace choice against a fake
 * admin server. A case builds a fresh world, stores the session at-1/rt-1 if it needs one, queues
 * replies per method and path, and runs a command through shell::dispatch or calls the account
 * function directly. It then compares the answer with the expected text and, in most cases,
 * inspects the requests the server recorded. Replies are served in the order they were queued, so
 * a row lists them in the order of the requests it expects. The profile result arrives later as a
 * page event, while the other two commands answer directly.
 */
#include "account/profile.hpp"

#include <gmock/gmock.h>

#include "account/commands.hpp"
#include "platform/base/unicode.hpp"
#include "platform/thread.hpp"

#include "admin_kit.hpp"

using namespace quarn;
using testkit::refresh_path;
using testkit::Reply;

namespace {

constexpr const char* profile_path = "/api/v1/me";
constexpr const char* console_path = "/api/v1/me/console-auth-code";

struct ProfileWorld : testkit::CommandWorld {
    // The refresh reply is in place from the start, so rows that begin with a 401 list only the
    // replies of their own endpoint. After such a refresh the session holds at-2 and rt-2.
    ProfileWorld() { admin.on("POST", refresh_path, Reply::json(R"({"access":"at-2","refresh":"rt-2"})")); }
    std::string profile(const std::string& req_id = "p1") {
        // Counted before the dispatch, because the result event may arrive as soon as the command
        // runs. The index then picks out this call's event even if the page has received others
        // earlier.
        std::size_t before = page->emitted().size();
        auto answer =
            shell::dispatch(handlers, "me_profile",
                            shell::CallBody::from_json({{"adminUrl", admin.origin()}, {"reqId", req_id}}), page);
        // The command itself only answers null; the outcome is in the event. Without the wait,
        // at(before) could run before the event exists.
        EXPECT_EQ(answer.json, "null");
        EXPECT_TRUE(page->wait_for_emits(before + 1));
        auto reply = page->emitted().at(before);
        EXPECT_EQ(reply.event, "me-profile-result");
        return reply.payload;
    }
    // One entry per request, in order, with an empty string for a request that had no query.
    // Repeats are kept, so the list also shows how often the profile was asked for.
    std::vector<std::string> profile_queries() const {
        std::vector<std::string> queries;
        for (const auto& request : admin.requests_to(profile_path)) queries.push_back(request.query);
        return queries;
    }
};

// The profile body travels as a JSON string inside the envelope, not as a nested object, so
// string_text quotes and escapes it. The req_id is fixed to p1, the default of profile(), and a
// call with another id would not match.
std::string ok_envelope(const std::string& data) {
    return R"({"data":)" + json::string_text(data) + R"(,"error":null,"ok":true,"req_id":"p1"})";
}
std::string failed_envelope(const std::string& error) {
    return R"({"data":null,"error":)" + json::string_text(error) + R"(,"ok":false,"req_id":"p1"})";
}

}  // namespace

// A 403 on the first request removes the stored workspace and asks once more without a query. A
// 401 instead refreshes the token and repeats the same query. The order decides the outcome: after
// 401 then 403 the fallback is no longer open and the workspace stays stored, whereas 403, 401,
// 200 succeeds with three requests.
TEST(MeProfile, WorkspaceFallbackOnlyOnTheFirstForbiddenAnswer) {
    // The key x is there to show that the body is passed on as received and not rebuilt from known
    // fields.
    const std::string body = R"({"email":"a@b","x":[1]})";
    struct Case {
        const char* name;
        // With nullopt nothing is stored, and then a single 403 is final: there is no workspace to
        // drop, so no second request follows.
        std::optional<std::string> workspace;
        std::vector<Reply> replies;
        std::vector<std::string> queries;
        bool workspace_kept;
        bool ok;
        std::string refused_query;  // of the failed request's URL
    };
    // The id a_b contains an underscore and is never put into the query, so the first request
    // already goes out bare. Its 403 still clears the stored id and triggers the second request,
    // hence the two empty queries.
    const std::vector<Case> cases = {
        {"plain", "ab-1", {Reply::json(body)}, {"workspace=ab-1"}, true, true, ""},
        {"403 forgets the workspace",
         "ab-1",
         {Reply::json("{}", 403), Reply::json(body)},
         {"workspace=ab-1", ""},
         false,
         true,
         ""},
        {"403 with an unsendable id", "a_b", {Reply::json("{}", 403), Reply::json(body)}, {"", ""}, false, true, ""},
        {"403 twice",
         "ab-1",
         {Reply::json("{}", 403), Reply::json("{}", 403)},
         {"workspace=ab-1", ""},
         false,
         false,
         ""},
        {"401 then 403: no fallback",
         "ab-1",
         {Reply::json("{}", 401), Reply::json("{}", 403)},
         {"workspace=ab-1", "workspace=ab-1"},
         true,
         false,
         "?workspace=ab-1"},
        {"403 without workspace", std::nullopt, {Reply::json("{}", 403)}, {""}, false, false, ""},
        {"403, then 401 and refresh",
         "ab-1",
         {Reply::json("{}", 403), Reply::json("{}", 401), Reply::json(body)},
         {"workspace=ab-1", "", ""},
         false,
         true,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileWorld w;
        w.sign_in("at-1", "rt-1");
        if (c.workspace) (void)w.store->set("active_workspace", *c.workspace);
        for (const auto& reply : c.replies) w.admin.on("GET", profile_path, reply);
        // The error names the URL of the request that failed last. After 401 then 403 that is the
        // repeat with the workspace, so the text holds "/api/v1/me?workspace=ab-1: status code
        // 403"; after 403 twice it is the bare path.
        auto expected = c.ok ? ok_envelope(body)
                             : failed_envelope("profile 请求失败: " + w.admin.url(profile_path) + c.refused_query +
                                               ": status code 403");
        EXPECT_EQ(w.profile(), expected);
        // Comparing whole lists checks number and order together, so one retry too many fails here
        // even if the answer is right.
        EXPECT_EQ(w.profile_queries(), c.queries);
        // value() unwraps the store's own success or failure; has_value() then tells whether the
        // item still exists.
        EXPECT_EQ(w.store->get("active_workspace").value().has_value(), c.workspace_kept);
        for (const auto& request : w.admin.requests_to(profile_path))
            EXPECT_EQ(request.header_count("x-device-id"), 0u);
    }
}

TEST(MeProfile, SignedOutAndFixtureMode) {
    // No sign_in here, so the store holds no tokens and the command has to report that through the
    // event.
    ProfileWorld signed_out;
    EXPECT_EQ(signed_out.profile(), failed_envelope("未登录"));

    ProfileWorld fixture;
    fixture.home.env().set("QUARN_MODELS_INTERACTION_MODE", "control");
    // The fixture answer has to come with the store locked and nobody signed in, so it cannot
    // depend on a stored token.
    fixture.store->set_locked(true);
    EXPECT_EQ(fixture.profile(),
              ok_envelope(R"({"billing":{"balance_micros":1000000,"plan":"pro","subscription_quota_micros":1000000,)"
                          R"("subscription_used_micros":0,"wallet_micros":1000000},)"
                          R"("email":"models-acceptance@example.com","models":["gpt-5.6-terra","gpt-5.6-sol"],)"
                          R"("plan":"pro","workspace":{"id":"models-acceptance-workspace","kind":"personal",)"
                          R"("name":"Models acceptance fixture","role":"admin"}})"));
    EXPECT_TRUE(fixture.admin.requests().empty());
}

// Links with https pass for the hosts tried, whatever the case of the scheme; http passes only for
// the local machine. A refused link yields an error text and never the link.
TEST(ConsoleAuthUrl, AnswersOnlyASafeOneTimeLink) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::string answer;  // the link, or the failure text
        bool ok;
    };
    const std::string parse_failed = "解析 console 登录链接失败: ";
    const std::string unsafe = "console 登录链接不安全：只接受 https 或本机 http 地址";
    const std::vector<Case> cases = {
        {"https",
         {Reply::json(R"({"url":"https://console.example/c?code=1","x":2})")},
         "https://console.example/c?code=1",
         true},
        {"HTTPS upper case",
         {Reply::json(R"({"url":"HTTPS://console.example/c"})")},
         "HTTPS://console.example/c",
         true},
        {"loopback http", {Reply::json(R"({"url":"http://127.0.0.1:9/c"})")}, "http://127.0.0.1:9/c", true},
        {"localhost http", {Reply::json(R"({"url":"http://localhost/c"})")}, "http://localhost/c", true},
        {"after a refresh",
         {Reply::json("{}", 401), Reply::json(R"({"url":"https://c.example/r"})")},
         "https://c.example/r",
         true},
        {"plain http elsewhere", {Reply::json(R"({"url":"http://console.example/c"})")}, unsafe, false},
        {"loopback only as user info", {Reply::json(R"({"url":"http://127.0.0.1@console.example/c"})")}, unsafe, false},
        {"loopback as a subdomain", {Reply::json(R"({"url":"http://localhost.console.example/c"})")}, unsafe, false},
        {"another scheme", {Reply::json(R"({"url":"javascript:alert"})")}, unsafe, false},
        {"file scheme", {Reply::json(R"({"url":"file:///etc/passwd"})")}, unsafe, false},
        {"empty", {Reply::json(R"({"url":""})")}, "console 登录链接为空", false},
        {"missing", {Reply::json(R"({"link":"https://c"})")}, parse_failed + "missing field `url`", false},
        {"twice", {Reply::json(R"({"url":"https://a","url":"https://b"})")}, parse_failed, false},
        {"not text", {Reply::json(R"({"url":null})")}, parse_failed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileWorld w;
        w.sign_in("at-1", "rt-1");
        for (const auto& reply : c.replies) w.admin.on("POST", console_path, reply);
        // The base ends in a slash on purpose: it has to be joined without doubling it, or the
        // request would miss the registered path.
        auto link = account::console_auth_url(w.admin.origin() + "/", "/home");
        if (c.ok) {
            ASSERT_TRUE(link) << link.error();
            EXPECT_EQ(*link, c.answer);
        } else {
            ASSERT_FALSE(link);
            // Only the start is compared, so rows that give just parse_failed leave the parser's
            // own wording open.
            EXPECT_THAT(link.error(), ::testing::StartsWith(c.answer));
        }
        auto sent = w.admin.requests_to(console_path);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().body, R"({"next":"/home"})");
        EXPECT_EQ(sent.back().header("content-type"), "application/json");
        // More than one reply means a 401 came first, so the last request must carry the refreshed
        // token.
        EXPECT_EQ(sent.back().header("authorization"), c.replies.size() > 1 ? "Bearer at-2" : "Bearer at-1");
    }
}

TEST(ConsoleAuthUrl, CommandAnswersTheLinkOrRejects) {
    struct Case {
        const char* name;
        bool signed_in;
        Reply reply;
        std::string answer;  // a JSON string: the link or the rejection
    };
    const Case cases[] = {
        {"signed out", false, Reply::json("{}"), json::string_text("未登录：缺少 access token")},
        {"link", true, Reply::json(R"({"url":"https://c.example/x"})"), json::string_text("https://c.example/x")},
        {"server error", true, Reply::json("{}", 500), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileWorld w;
        if (c.signed_in) w.sign_in("at-1", "rt-1");
        w.admin.on("POST", console_path, c.reply);
        auto answer =
            shell::dispatch(w.handlers, "console_auth_url",
                            shell::CallBody::from_json({{"adminUrl", w.admin.origin()}, {"next", ""}}), w.page);
        // The text for status 500 contains the fake server's URL, known only once the world
        // exists. That row leaves its answer empty and the text is built here.
        auto expected =
            c.answer.empty()
                ? json::string_text("生成 console 登录链接失败: " + w.admin.url(console_path) + ": status code 500")
                : c.answer;
        EXPECT_EQ(answer.json, expected);
        // The signed-out row may have no recorded request, and back() on an empty list is
        // undefined.
        if (c.signed_in) {
            EXPECT_EQ(w.admin.requests_to(console_path).back().body, R"({"next":""})");
        }
    }
}

// The id is trimmed before it is checked, and an id that fails the check is refused without a
// request. A failed answer with text has that text appended to the error; with an empty body the
// error ends after the status.
TEST(SelectWorkspace, SendsTheTrimmedChoiceAndReportsRefusals) {
    constexpr const char* select_path = "/api/v1/me/workspace/select";
    struct Case {
        const char* name;
        std::string id;
        std::vector<Reply> replies;
        std::string error;  // empty: success; "URL" stands for the request's URL
        std::size_t sent;
    };
    // "  aB-09\t" becomes aB-09 and is sent, so letters of both cases, digits and hyphens pass,
    // while a_b is refused. A failure after the token refresh has a prefix of its own, which tells
    // it apart from a refusal of the first request.
    const std::vector<Case> cases = {
        {"trimmed", "  aB-09\t", {Reply::json("{}")}, "", 1},
        {"after a refresh", "ab", {Reply::json("{}", 401), Reply::json("{}")}, "", 2},
        {"empty", "", {}, "工作区 id 无效", 0},
        {"blank", "   ", {}, "工作区 id 无效", 0},
        {"underscore", "a_b", {}, "工作区 id 无效", 0},
        {"conflict with a body", "ab", {Reply::text("taken by x", 409)}, "选择工作区失败（HTTP 409）：taken by x", 1},
        {"conflict without a body", "ab", {Reply::text("", 409)}, "选择工作区失败（HTTP 409）", 1},
        {"repeat fails",
         "ab",
         {Reply::json("{}", 401), Reply::json("{}", 500)},
         "选择工作区失败（refresh 后）: URL: status code 500",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileWorld w;
        w.sign_in("at-1", "rt-1");
        for (const auto& reply : c.replies) w.admin.on("POST", select_path, reply);
        auto answer =
            shell::dispatch(w.handlers, "select_workspace",
                            shell::CallBody::from_json(
                                {{"adminUrl", w.admin.origin() + "/"}, {"workspaceId", c.id}, {"remember", true}}),
                            w.page);
        std::string error = c.error;
        // Works on a copy because the row is const; rows without the placeholder stay as they are.
        if (auto at = error.find("URL"); at != std::string::npos) error.replace(at, 3, w.admin.url(select_path));
        EXPECT_EQ(answer.json, error.empty() ? "null" : json::string_text(error));
        auto sent = w.admin.requests_to(select_path);
        ASSERT_EQ(sent.size(), c.sent);
        if (!sent.empty()) {
            // The body is compared as text, so the order of the keys counts, and it must hold the
            // trimmed id rather than the one passed in.
            EXPECT_EQ(sent.back().body,
                      R"({"remember":true,"workspaceId":")" + std::string(unicode::trim(c.id)) + R"("})");
            EXPECT_EQ(sent.back().header("content-type"), "application/json");
        }
    }
}
