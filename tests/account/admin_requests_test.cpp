#include <gmock/gmock.h>

#include "account/admin_http.hpp"
#include "account/auth_session.hpp"
#include "account/me_config.hpp"
#include "account/workspaces.hpp"

#include "admin_kit.hpp"

using namespace quarn;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testkit::refresh_path;
using testkit::Reply;

namespace {

constexpr const char* config_path = "/api/v1/me/config";
constexpr const char* config_body =
    R"({"token":"gw-tok","base_url":"https://gw.example","models":["m1","m2"],"workspace_id":null,)"
    R"("workspace_plan":"team","supported_reasoning_levels":{"m1":["low","high"]},)"
    R"("default_reasoning_effort":{"m1":"low"},"unknown":{"x":[null]}})";

struct ConfigWorld : testkit::AdminWorld {
    ConfigWorld() { sign_in("at-1", "rt-1"); }
};

}  // namespace

TEST(AdminUrl, TrailingSlashesGoAndOnlyWorkspaceIdsOfTheirFormAreSent) {
    EXPECT_EQ(account::admin_url("https://a.example//", "/api/v1/me"), "https://a.example/api/v1/me");
    EXPECT_EQ(account::admin_url(" https://a.example ", "/p"), " https://a.example /p");
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"0f3a-BC12", "https://a/api/v1/me/config?workspace=0f3a-BC12"},
        {"ws_1", "https://a/api/v1/me/config"},
        {"abcg", "https://a/api/v1/me/config"},
        {"", "https://a/api/v1/me/config"},
        {"ab cd", "https://a/api/v1/me/config"},
        {"é1", "https://a/api/v1/me/config"},
        {std::nullopt, "https://a/api/v1/me/config"},
    };
    for (const auto& [id, url] : cases) EXPECT_EQ(account::me_config_url("https://a/", id), url) << id.value_or("none");
}

TEST(AdminUrl, ErrorTextsShowNoUserInformation) {
    http::Failure status{.kind = http::FailureKind::status, .status = 500};
    EXPECT_EQ(account::client_error_text("https://u:pw-secret@a.example/p?q=x@y", status),
              "https://a.example/p?q=x@y: status code 500");
    EXPECT_EQ(account::client_error_text("https://a.example/p", status), "https://a.example/p: status code 500");
}

TEST(MeConfigReader, ReadsTheRecordAndRefusesWhatItMust) {
    auto config = account::parse_me_config(config_body);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->token, "gw-tok");
    EXPECT_EQ(config->base_url, "https://gw.example");
    EXPECT_THAT(config->models, ElementsAre("m1", "m2"));
    EXPECT_EQ(config->workspace_id, std::nullopt);
    EXPECT_EQ(config->workspace_plan, "team");
    EXPECT_THAT(config->supported_reasoning_levels.at("m1"), ElementsAre("low", "high"));
    EXPECT_EQ(config->default_reasoning_effort.at("m1"), "low");

    auto minimal = account::parse_me_config(R"({"token":"t","base_url":"b","models":[]})");
    ASSERT_TRUE(minimal) << minimal.error();
    EXPECT_TRUE(minimal->supported_reasoning_levels.empty());

    const std::pair<const char*, const char*> refused[] = {
        {R"({"token":"t","token":"u","base_url":"b","models":[]})", "duplicate key"},
        {R"({"token":"t","base_url":"b","models":[],"supported_reasoning_levels":null})", "supported_reasoning_levels"},
        {R"({"token":"t","base_url":"b","models":[],"default_reasoning_effort":null})", "default_reasoning_effort"},
        {R"({"token":"t","models":[]})", "missing field `base_url`"},
        {R"({"token":"t","base_url":"b"})", "missing field `models`"},
        {R"({"token":null,"base_url":"b","models":[]})", "`token`"},
        {R"({"token":"t","base_url":"b","models":[{}]})", "`models`"},
        {R"({"token":"t","base_url":"b","models":[],"supported_reasoning_levels":{"m":[1]}})", "levels"},
        {R"({"token":"t","base_url":"b","models":[],"workspace_id":5})", "`workspace_id`"},
        {"[]", "object"},
    };
    for (const auto& [body, reason] : refused) {
        auto failed = account::parse_me_config(body);
        ASSERT_FALSE(failed) << body;
        EXPECT_THAT(failed.error(), HasSubstr(reason)) << body;
    }
}

TEST(FetchConfig, SendsTheClientHeadersAndReportsUnauthorizedWithoutRefreshing) {
    ConfigWorld w;
    for (auto reply : {Reply::json(config_body), Reply::json("{}", 401), Reply::json("{}", 503)})
        w.admin.on("GET", config_path, reply);
    auto body = account::fetch_config(w.admin.origin() + "/", "at-1", "ab-12");
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, config_body);
    auto sent = w.admin.requests_to(config_path).at(0);
    EXPECT_EQ(sent.query, "workspace=ab-12");
    EXPECT_EQ(sent.header("authorization"), "Bearer at-1");
    EXPECT_EQ(sent.header("x-device-id"), "device-0123456789abcdef");
    EXPECT_EQ(sent.header("x-client-version"), shell::client_version());
    EXPECT_EQ(sent.header("x-client-platform"), "macos");

    auto unauthorized = account::fetch_config(w.admin.origin(), "at-1", std::nullopt);
    ASSERT_FALSE(unauthorized);
    EXPECT_TRUE(std::holds_alternative<account::ConfigUnauthorized>(unauthorized.error()));
    EXPECT_THAT(w.admin.requests_to(refresh_path), IsEmpty());

    auto failed = account::fetch_config(w.admin.origin(), "at-1", std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<account::ConfigFailed>(failed.error()).message,
              "config 请求失败: " + w.admin.url(config_path) + ": status code 503");
}

TEST(FetchConfig, AnErrorStatusCountsWhateverBecameOfItsBody) {
    struct Case {
        const char* name;
        Reply reply;
    };
    const Case cases[] = {
        {"401 cut short", Reply::cut_short(401)},
        {"401 stalled after the headers", Reply::stalled(401)},
        {"500 cut short", Reply::cut_short(500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigWorld w;
        w.admin.on("GET", config_path, c.reply);
        auto failed = account::fetch_config(w.admin.origin(), "at-1", std::nullopt);
        ASSERT_FALSE(failed);
        if (c.reply.status == 401)
            EXPECT_TRUE(std::holds_alternative<account::ConfigUnauthorized>(failed.error()));
        else
            EXPECT_EQ(std::get<account::ConfigFailed>(failed.error()).message,
                      "config 请求失败: " + w.admin.url(config_path) + ": status code 500");
    }
}

TEST(FetchMeConfig, RefreshesOnceAndRepeatsOnce) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::optional<std::string> error_start;
        std::string error_end;
        std::size_t config_requests, refreshes;
    };
    const Case cases[] = {
        {"first answer", {Reply::json(config_body)}, std::nullopt, "", 1, 0},
        {"401 then success", {Reply::json("{}", 401), Reply::json(config_body)}, std::nullopt, "", 2, 1},
        {"401 cut short, then success", {Reply::cut_short(401), Reply::json(config_body)}, std::nullopt, "", 2, 1},
        {"401 stalled, then success", {Reply::stalled(401), Reply::json(config_body)}, std::nullopt, "", 2, 1},
        {"401 twice", {Reply::json("{}", 401)}, "拉取配置失败: http://", "?workspace=Abc-1: status code 401", 2, 1},
        {"server error", {Reply::json("{}", 500)}, "拉取配置失败: http://", ": status code 500", 1, 0},
        {"server error cut short", {Reply::cut_short(500)}, "拉取配置失败: http://", ": status code 500", 1, 0},
        {"bad body", {Reply::json(R"({"token":"gw-tok"})")}, "配置解析失败: ", "missing field `base_url`", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigWorld w;
        ASSERT_TRUE(w.store->set("active_workspace", "Abc-1"));
        for (const auto& reply : c.replies) w.admin.on("GET", config_path, reply);
        w.admin.on("POST", refresh_path, Reply::json(R"({"access":"at-2","refresh":"rt-2"})"));
        auto config = account::fetch_me_config(w.admin.origin());
        if (c.error_start) {
            ASSERT_FALSE(config);
            EXPECT_TRUE(config.error().starts_with(*c.error_start)) << config.error();
            EXPECT_TRUE(config.error().ends_with(c.error_end)) << config.error();
        } else {
            ASSERT_TRUE(config) << config.error();
            EXPECT_EQ(config->token, "gw-tok");
        }
        auto sent = w.admin.requests_to(config_path);
        ASSERT_EQ(sent.size(), c.config_requests);
        EXPECT_EQ(sent[0].header("authorization"), "Bearer at-1");
        EXPECT_EQ(sent.back().header("authorization"), c.refreshes ? "Bearer at-2" : "Bearer at-1");
        for (const auto& request : sent) {
            EXPECT_EQ(request.query, "workspace=Abc-1");
            EXPECT_EQ(request.header_count("x-device-id"), 0u);
            EXPECT_EQ(request.header_count("x-client-version"), 0u);
        }
        EXPECT_EQ(w.admin.requests_to(refresh_path).size(), c.refreshes);
    }
}

TEST(FetchMeConfig, NeedsAnAccessTokenAndPassesTheRefreshTextOn) {
    ConfigWorld w;
    w.admin.on("GET", config_path, Reply::json("{}", 401));
    w.admin.on("POST", refresh_path, Reply::json("{}", 401));
    ASSERT_TRUE(w.store->set("active_workspace", "ws_1"));
    EXPECT_EQ(account::fetch_me_config(w.admin.origin()).error(), account::session_revoked);
    EXPECT_EQ(w.admin.requests_to(config_path).at(0).query, "");
    EXPECT_EQ(w.revocations(), 1u);

    std::size_t before = w.admin.requests().size();
    EXPECT_EQ(account::fetch_me_config(w.admin.origin()).error(), account::not_signed_in);
    w.store->fail_on("access_token", "keyring locked");
    EXPECT_EQ(account::fetch_me_config(w.admin.origin()).error(), "keyring locked");
    EXPECT_EQ(w.admin.requests().size(), before);
}
