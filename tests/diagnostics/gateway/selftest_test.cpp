/*
 * Drives the whole self-test against a scripted admin server and gateway and checks its records in
 * Chinese and English. A Scenario prepares a fresh SelftestWorld, run produces the records,
 * expect_steps compares them with the expected list and expect_no_secret searches them for planted
 * secrets. The records keep a fixed order: sign-in, configuration fetch, config.toml, GET /models,
 * POST /responses. A failed sign-in ends the run after one record and a failed fetch after two;
 * once the configuration is read, the other three follow whatever their result. Later tests look
 * at the requests, the serialised form and the command.
 */
#include "diagnostics/gateway/selftest.hpp"

#include <gmock/gmock.h>

#include <functional>

#include "diagnostics/gateway/commands.hpp"
#include "selftest_world.hpp"

using namespace quarn;
using namespace quarn::testkit;
using history::SelftestStep;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// One expected step in both languages; a detail matches when it holds the given text.
struct Step {
    // The titles are compared in full. An empty detail matches any text, which lets a scenario
    // leave a step's wording to others.
    std::string title_zh, title_en;
    bool ok;
    std::optional<std::uint16_t> status;
    std::string detail_zh, detail_en;
};

const Step login_ok{"登录态（keychain access token）",
                    "Login state (keychain access token)",
                    true,
                    std::nullopt,
                    "已找到 access token",
                    "Found access token"};
Step config_ok(const std::string& zh, const std::string& en) {
    return {"拉取配置 GET /api/v1/me/config", "Fetch config GET /api/v1/me/config", true, 200, zh, en};
}
// The status is absent when no answer came, and also when the repeat after a refresh is refused.
Step config_failed(std::optional<std::uint16_t> status, const std::string& zh, const std::string& en) {
    return {"拉取配置 GET /api/v1/me/config", "Fetch config GET /api/v1/me/config", false, status, zh, en};
}
const Step block_ok{"Codex 配置落地（config.toml）",
                    "Codex config written (config.toml)",
                    true,
                    std::nullopt,
                    "含 quarn provider 块 · wire_api responses ✓ · ",
                    "has quarn provider block · wire_api responses ✓ · "};
const Step models_ok{"网关 token 有效性 GET /models",     "Gateway token validity GET /models",      true, 200,
                     "网关 token 有效，/models 可访问 ✓", "Gateway token valid, /models reachable ✓"};
// The expected detail starts at "ms" because the number before it changes from run to run. The
// provider and id are those the standard gateway's answer has to deliver.
Step probe_ok(const std::string& model = "gpt-5.5") {
    return {"模型实测 POST /responses（" + model + "）",
            "Model test POST /responses (" + model + ")",
            true,
            200,
            "ms · provider azure · id resp_1",
            "ms · provider azure · id resp_1"};
}

struct Scenario {
    const char* name;
    // Called once for each language, each time with a new world, so it must not count on what an
    // earlier call left.
    std::function<void(SelftestWorld&)> setup;
    std::vector<Step> steps;
};

void expect_steps(const std::vector<SelftestStep>& got, const std::vector<Step>& want, bool english) {
    // The lengths are checked first because the loop indexes both lists; the dump shows the
    // records that came instead.
    ASSERT_EQ(got.size(), want.size()) << json::dump(history::to_json(got));
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_EQ(got[i].step, english ? want[i].title_en : want[i].title_zh);
        EXPECT_EQ(got[i].ok, want[i].ok) << got[i].detail;
        EXPECT_EQ(got[i].http_status, want[i].status) << got[i].detail;
        EXPECT_THAT(got[i].detail, HasSubstr(english ? want[i].detail_en : want[i].detail_zh));
    }
}

void expect_no_secret(const std::vector<SelftestStep>& steps) {
    for (const auto& s : steps)
        for (const char* secret : {planted_access, planted_refresh, planted_gateway_token, planted_proxy_password}) {
            EXPECT_THAT(s.step, Not(HasSubstr(secret)));
            EXPECT_THAT(s.detail, Not(HasSubstr(secret)));
        }
}

void run_scenarios(const std::vector<Scenario>& scenarios) {
    for (const auto& sc : scenarios)
        for (const char* lang : {"zh", "en"}) {
            SCOPED_TRACE(std::string(sc.name) + " / " + lang);
            // Scripted answers are handed out in order, so the second language has to start with a
            // fresh script.
            SelftestWorld w;
            sc.setup(w);
            auto steps = w.run(lang);
            expect_steps(steps, sc.steps, std::string(lang) == "en");
            expect_no_secret(steps);
        }
}

}  // namespace

// An empty token counts as found and passes step 1; a missing one or a store error stops the run
// there. After a 401 from the admin server the token is refreshed and the request repeated, and a
// second 401 ends the run.
TEST(GatewaySelftest, SignInAndConfigurationScenarios) {
    const std::string refreshed = R"({"access":"acc-secret-5f1e9a-2","refresh":"ref-secret-77c2d0-2"})";
    run_scenarios({
        {"no token",
         [](SelftestWorld& w) { (void)w.store->remove("access_token"); },
         {{"登录态（keychain access token）", "Login state (keychain access token)", false, std::nullopt,
           "未找到 access token —— 请退出后重新登录", "No access token found —— please log out and log in again"}}},
        {"keychain error",
         [](SelftestWorld& w) { w.store->fail_on("access_token", "store is locked"); },
         {{"登录态（keychain access token）", "Login state (keychain access token)", false, std::nullopt,
           "读取 keychain 失败: store is locked", "Failed to read keychain: store is locked"}}},
        {"an empty token passes step 1",
         [](SelftestWorld& w) {
             (void)w.store->set("access_token", "");
             w.standard_gateway();
         },
         {login_ok, config_ok("base_url http://127.0.0.1:", "models"), block_ok, models_ok, probe_ok()}},
        {"401, refresh, then 200",
         [&](SelftestWorld& w) {
             w.gateway_only();
             w.admin.on("GET", me_config_path, Reply::json("{}", 401));
             // Answers the repeat. No workspace is set by this reply or by the setup, and the
             // detail then says server-default.
             w.admin.on("GET", me_config_path, Reply::json(w.me_config_body(w.gateway.url("/v1"), {"gpt-5.5"})));
             w.admin.on("POST", refresh_path, Reply::json(refreshed));
         },
         {login_ok, config_ok("workspace_id server-default · base_url http://", "workspace_id server-default"),
          block_ok, models_ok, probe_ok()}},
        {"401, refresh, then 401 again",
         [&](SelftestWorld& w) {
             // The first request's 401 does not show in the record: once the repeat is refused,
             // the status is left empty and the detail carries the reason.
             w.admin.on("GET", me_config_path, Reply::json("{}", 401));
             w.admin.on("POST", refresh_path, Reply::json(refreshed));
         },
         {login_ok, config_failed(std::nullopt, "refresh 后仍失败: ", "Still failed after refresh: ")}},
        // A success whose body broke off reads as an empty body, on the first request and on the repeat.
        {"a 200 cut short",
         [](SelftestWorld& w) { w.admin.on("GET", me_config_path, Reply::cut_short(200)); },
         {login_ok, config_failed(200, "解析失败: ", "Parse failed: ")}},
        {"401, refresh, then a 200 cut short",
         [&](SelftestWorld& w) {
             w.admin.on("GET", me_config_path, Reply::json("{}", 401));
             // The repeat was answered, so this record has a status, the 200 of the second answer;
             // the empty body then fails to parse.
             w.admin.on("GET", me_config_path, Reply::cut_short(200));
             w.admin.on("POST", refresh_path, Reply::json(refreshed));
         },
         {login_ok, config_failed(200, "解析失败: ", "Parse failed: ")}},
        {"401 and the refresh is refused",
         [](SelftestWorld& w) {
             // Here nothing is repeated, so the record keeps the 401 of the first request. A 401
             // to the refresh itself is reported as SESSION_REVOKED.
             w.admin.on("GET", me_config_path, Reply::json("{}", 401));
             w.admin.on("POST", refresh_path, Reply::json("{}", 401));
         },
         {login_ok, config_failed(401, "access 过期且 refresh 失败: SESSION_REVOKED",
                                  "access expired and refresh failed: SESSION_REVOKED")}},
        {"403 shows the body, redacted",
         [](SelftestWorld& w) {
             // The body carries the gateway token next to the message. The message has to stay
             // readable, while expect_no_secret fails if the token shows.
             w.admin.on(
                 "GET", me_config_path,
                 Reply::json(std::string(R"({"error":"workspace closed","token":")") + planted_gateway_token + "\"}",
                             403));
         },
         {login_ok, config_failed(403, "workspace closed", "workspace closed")}},
        {"a body that is no JSON, holding the gateway token",
         [](SelftestWorld& w) {
             // The text breaks off after base_url, so parsing fails at a point where the token has
             // already been read; the message must not quote it.
             w.admin.on("GET", me_config_path,
                        Reply::text(std::string(R"({"token":")") + planted_gateway_token + R"(","base_url":)"));
         },
         {login_ok, config_failed(200, "解析失败: ", "Parse failed: ")}},
        {"the admin server cannot be reached",
         [](SelftestWorld& w) { w.admin_origin = "http://127.0.0.1:" + std::to_string(unused_loopback_port()); },
         {login_ok, config_failed(std::nullopt, "（检查到 admin 的网络/代理/防火墙）",
                                  " (check network/proxy/firewall to admin)")}},
    });
}

// The two gateway steps work from the fetched configuration, not from config.toml: with the
// provider block gone or the file missing, step 3 fails and steps 4 and 5 still pass.
TEST(GatewaySelftest, ProviderBlockAndGatewayScenarios) {
    const std::string no_model_zh = "配置无可用模型，跳过", no_model_en = "No models available in config, skipped";
    const Step no_model{
        "模型实测 POST /responses", "Model test POST /responses", false, std::nullopt, no_model_zh, no_model_en};
    run_scenarios({
        {"everything passes",
         [](SelftestWorld& w) { w.standard_gateway(); },
         {login_ok, config_ok(" · 1 个模型", " · 1 models"), block_ok, models_ok, probe_ok()}},
        {"the block is absent",
         [](SelftestWorld& w) {
             w.standard_gateway();
             // "everything passes" calls standard_gateway alone and finds the block, so this file
             // has to be written after it.
             write_file(w.home.codex_home() / "config.toml", "model = \"gpt-5.5\"\n");
         },
         {login_ok,
          config_ok("", ""),
          {"Codex 配置落地（config.toml）", "Codex config written (config.toml)", false, std::nullopt,
           "缺 quarn direct-gateway 块（" + std::string("/"), "missing quarn direct-gateway block (/"},
          models_ok,
          probe_ok()}},
        {"wire_api not responses still passes",
         [](SelftestWorld& w) {
             w.standard_gateway();
             // Only the mark in the detail changes from ✓ to ✗; ok stays true, so another wire_api
             // is a remark and no failure.
             write_file(w.home.codex_home() / "config.toml", managed_config_toml(w.gateway.url("/v1"), "chat"));
         },
         {login_ok,
          config_ok("", ""),
          {"Codex 配置落地（config.toml）", "Codex config written (config.toml)", true, std::nullopt,
           "含 quarn provider 块 · wire_api 非 responses ✗ · ",
           "has quarn provider block · wire_api not responses ✗ · "},
          models_ok,
          probe_ok()}},
        {"no config.toml: the probe still runs with the default model",
         [](SelftestWorld& w) {
             // gpt-5.5 is second in the list and still the one tried, so the default is not simply
             // the first model offered.
             w.standard_gateway({"gpt-4o", "gpt-5.5"});
             std::filesystem::remove(w.home.codex_home() / "config.toml");
         },
         {login_ok,
          config_ok(" · 2 个模型", " · 2 models"),
          {"Codex 配置落地（config.toml）", "Codex config written (config.toml)", false, std::nullopt,
           "config.toml 失败: No such file or directory", "config.toml: No such file or directory"},
          models_ok,
          probe_ok()}},
        {"no models",
         [](SelftestWorld& w) {
             // An empty list is a valid configuration: steps 2 and 4 pass, and the model test is
             // skipped with no status.
             w.standard_gateway({});
             write_file(w.home.codex_home() / "config.toml", "");
         },
         {login_ok,
          config_ok(" · 0 个模型", " · 0 models"),
          {"Codex 配置落地（config.toml）", "Codex config written (config.toml)", false, std::nullopt, "缺 quarn",
           "missing quarn"},
          models_ok,
          no_model}},
        {"models 403 invalid token, with its hint; the probe still runs",
         [](SelftestWorld& w) {
             // Set before standard_gateway adds its own answer for the same path, so the single
             // request to /models gets the 403.
             w.gateway.on("GET", "/v1/models", Reply::json(R"({"error":{"message":"Invalid token"}})", 403));
             w.standard_gateway();
         },
         {login_ok,
          config_ok("", ""),
          block_ok,
          {"网关 token 有效性 GET /models", "Gateway token validity GET /models", false, 403,
           "提示：配置里的 token 失效/过期 → 点「重新同步配置」重拉\n原始: {\"error\":{\"message\":\"Invalid token\"}}",
           "Hint: the configured token is invalid/expired → click \"Resync config\" to refresh\nraw: "
           "{\"error\":{\"message\":\"Invalid token\"}}"},
          probe_ok()}},
        {"chatgpt-native is no URL: five records",
         [](SelftestWorld& w) {
             // Step 2 shows the base as plain text and does not check it; the text is refused only
             // when the gateway is to be called, so both gateway steps carry the same message.
             w.admin.on("GET", me_config_path, Reply::json(w.me_config_body("chatgpt-native", {"gpt-5.5"})));
         },
         {login_ok,
          config_ok("base_url chatgpt-native · 1 个模型", "base_url chatgpt-native · 1 models"),
          {"Codex 配置落地（config.toml）", "Codex config written (config.toml)", false, std::nullopt, "", ""},
          {"网关 token 有效性 GET /models", "Gateway token validity GET /models", false, std::nullopt,
           "代理配置错误：gateway URL is invalid。请修正或删除该变量后重启 quarn。",
           "Proxy configuration error: gateway URL is invalid. Fix or remove the variable, then restart quarn."},
          {"模型实测 POST /responses（gpt-5.5）", "Model test POST /responses (gpt-5.5)", false, std::nullopt,
           "代理配置错误：gateway URL is invalid。请修正或删除该变量后重启 quarn。",
           "Proxy configuration error: gateway URL is invalid. Fix or remove the variable, then restart quarn."}}},
        {"the stream fails after its announcement",
         [](SelftestWorld& w) {
             // The headers have gone out with 200 before the failure arrives, so the status says
             // nothing about the outcome and the response.failed event decides.
             w.gateway.stream(
                 "POST", "/v1/responses",
                 {{"response.created", R"({"type":"response.created","response":{"id":"resp_2"}})"},
                  {"response.failed",
                   R"({"type":"response.failed","response":{"id":"resp_2","status":"failed","error":{"message":"no available channel for gpt-5.5"}}})"}});
             w.standard_gateway();
         },
         {login_ok,
          config_ok("", ""),
          block_ok,
          models_ok,
          {"模型实测 POST /responses（gpt-5.5）", "Model test POST /responses (gpt-5.5)", false, 200,
           "提示：模型名网关不认（no available channel）\n原始: no available channel for gpt-5.5",
           "Hint: the gateway doesn't recognize this model name (no available channel)\nraw: no available channel "
           "for gpt-5.5"}}},
        {"the gateway token goes to no plain-http remote",
         [](SelftestWorld& w) {
             // Plain http is accepted for the loopback gateway of the other scenarios and refused
             // for a remote name. No status is expected, as the refusal comes before any request.
             w.admin.on("GET", me_config_path,
                        Reply::json(w.me_config_body("http://gateway.example.invalid/v1", {"gpt-5.5"})));
         },
         {login_ok,
          config_ok("", ""),
          {"Codex 配置落地（config.toml）", "Codex config written (config.toml)", false, std::nullopt, "", ""},
          {"网关 token 有效性 GET /models", "Gateway token validity GET /models", false, std::nullopt,
           "refusing to send credentials over plain http", "refusing to send credentials over plain http"},
          {"模型实测 POST /responses（gpt-5.5）", "Model test POST /responses (gpt-5.5)", false, std::nullopt,
           "网络错误: refusing to send credentials over plain http",
           "网络错误: refusing to send credentials over plain http"}}},
        {"the gateway cannot be reached",
         [](SelftestWorld& w) {
             std::string dead = "http://127.0.0.1:" + std::to_string(unused_loopback_port()) + "/v1";
             w.admin.on("GET", me_config_path, Reply::json(w.me_config_body(dead, {"gpt-5.5"})));
             write_file(w.home.codex_home() / "config.toml", managed_config_toml(dead));
         },
         {login_ok,
          config_ok("", ""),
          block_ok,
          {"网关 token 有效性 GET /models", "Gateway token validity GET /models", false, std::nullopt,
           "（本机到 http://127.0.0.1:", "(network issue from this machine to http://127.0.0.1:"},
          {"模型实测 POST /responses（gpt-5.5）", "Model test POST /responses (gpt-5.5)", false, std::nullopt,
           "原始: 网络错误: ", "raw: 网络错误: "}}},
    });
}

// Two workspace names are in play: the stored one goes out in the query, while the record shows
// the one the server answered with.
TEST(GatewaySelftest, RequestsGoWhereTheConfigurationSays) {
    SelftestWorld w;
    w.gateway_only();
    (void)w.store->set("active_workspace", "ab12-CD34");
    // Trailing slashes of the base do not double the slash before the endpoints.
    w.admin.on("GET", me_config_path,
               Reply::json(w.me_config_body(w.gateway.url("/v1///"), {"gpt-5.5"}, R"(,"workspace_id":"ws-9")")));
    w.admin_origin = w.admin.origin() + "//";
    auto steps = w.run("en");
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_THAT(steps[1].detail, HasSubstr("workspace_id ws-9 · "));
    auto config = w.admin.requests_to(me_config_path);
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0].query, "workspace=ab12-CD34");
    EXPECT_EQ(config[0].header("authorization"), std::string("Bearer ") + planted_access);
    EXPECT_EQ(w.gateway.requests_to("/v1/models").size(), 1u);
    auto probes = w.gateway.requests_to("/v1/responses");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].header("authorization"), std::string("Bearer ") + planted_gateway_token);
    // Nothing else reached the gateway, under any path, so no request was repeated or sent to a
    // path with a doubled slash.
    EXPECT_EQ(w.gateway.requests().size(), 2u);
}

// The standard reply names no workspace, so the record falls back to the stored one.
TEST(GatewaySelftest, StoredWorkspaceNamesTheWorkspaceWhenTheServerDoesNot) {
    SelftestWorld w;
    w.standard_gateway();
    (void)w.store->set("active_workspace", "feed-0042");
    auto steps = w.run("zh");
    ASSERT_GE(steps.size(), 2u);
    EXPECT_THAT(steps[1].detail, ::testing::StartsWith("workspace_id feed-0042 · base_url "));
}

// The language is compared exactly: another case or a region suffix gives Chinese, as does an
// empty text. Taking the token away keeps the run to one record, which is enough to show the
// language.
TEST(GatewaySelftest, OnlyExactlyEnSelectsEnglish) {
    for (const char* lang : {"EN", "en-US", "", "zh"}) {
        SCOPED_TRACE(lang);
        SelftestWorld w;
        (void)w.store->remove("access_token");
        auto steps = w.run(lang);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].step, "登录态（keychain access token）");
    }
}

// The second step is left mostly at its defaults: ok is written as false and detail as an empty
// text, while the missing status of the first becomes null.
TEST(GatewaySelftest, StepsSerialiseInTheirOwnOrder) {
    SelftestStep step{.step = "s", .ok = true, .detail = "d"};
    EXPECT_EQ(json::dump(history::to_json(std::vector<SelftestStep>{step, {.step = "t", .http_status = 401}})),
              R"([{"step":"s","ok":true,"http_status":null,"detail":"d"},)"
              R"({"step":"t","ok":false,"http_status":401,"detail":""}])");
}

// The command's answer carries no result; the steps arrive later as the selftest-done event.
// Without a token the run ends after step 1, so no gateway has to be scripted.
TEST(GatewaySelftestCommand, AnswersNullAtOnceAndBroadcastsTheSteps) {
    SelftestWorld w;
    (void)w.store->remove("access_token");
    shell::CommandHandlers handlers;
    history::bind_gateway_commands(handlers);
    // The host is shared and may already hold events of this name, so the test counts from here.
    auto host = shared_app_host();
    std::size_t before = host->emitted("selftest-done").size();
    auto answer = shell::dispatch(handlers, "gateway_selftest",
                                  shell::CallBody::from_json({{"adminUrl", w.admin.origin()}, {"lang", "en"}}), host);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    // The run goes on in its own thread after dispatch returns; reading the events before it has
    // ended could miss the one expected.
    ASSERT_TRUE(wait_for_started_threads(std::chrono::seconds(10)));
    auto done = host->emitted("selftest-done");
    ASSERT_EQ(done.size(), before + 1);
    EXPECT_EQ(done.back().payload, R"j([{"step":"Login state (keychain access token)","ok":false,"http_status":null,)j"
                                   R"j("detail":"No access token found —— please log out and log in again"}])j");
}

// The model of config.toml is used only if the configuration offers it, and gpt-5-1 is taken as
// the offered gpt-5.1. An effort outside the accepted ones is dropped, and the request goes out
// without it.
TEST(GatewaySelftest, TheProbeTriesTheConfiguredModelAndEffort) {
    struct Case {
        const char* name;
        std::string extra_top_level;
        std::string model_line;
        std::string title_zh, title_en;
        std::string model;
        std::optional<std::string> effort;
    };
    const Case cases[] = {
        {"configured model and effort", "model_reasoning_effort = \"high\"\n", "model = \"gpt-5-1\"\n",
         "模型实测 POST /responses（gpt-5.1 · 推理 high）", "Model test POST /responses (gpt-5.1 · effort high)",
         "gpt-5.1", "high"},
        {"a model that is not offered falls back to the default", "", "model = \"gpt-9\"\n",
         "模型实测 POST /responses（gpt-5.5）", "Model test POST /responses (gpt-5.5)", "gpt-5.5", std::nullopt},
        {"an effort that is no preference is left out", "model_reasoning_effort = \"minimal\"\n", "",
         "模型实测 POST /responses（gpt-5.5）", "Model test POST /responses (gpt-5.5)", "gpt-5.5", std::nullopt},
    };
    for (const auto& c : cases)
        for (bool english : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (english ? " / en" : " / zh"));
            SelftestWorld w;
            w.standard_gateway({"gpt-4o", "gpt-5.1", "gpt-5.5"});
            std::string toml = managed_config_toml(w.gateway.url("/v1"), "responses", c.extra_top_level);
            // find gives the end of the first line and + 1 takes in its newline, so the whole line
            // is replaced. Each filled model_line brings its own newline; an empty one removes the
            // line and leaves no model configured.
            toml.replace(0, toml.find('\n') + 1, c.model_line);  // the world's own model line
            write_file(w.home.codex_home() / "config.toml", toml);
            auto steps = w.run(english ? "en" : "zh");
            ASSERT_EQ(steps.size(), 5u);
            EXPECT_EQ(steps[4].step, english ? c.title_en : c.title_zh);
            EXPECT_TRUE(steps[4].ok) << steps[4].detail;
            auto probes = w.gateway.requests_to("/v1/responses");
            ASSERT_EQ(probes.size(), 1u);
            auto body = json::parse(probes[0].body);
            ASSERT_TRUE(body);
            EXPECT_EQ((*body)["model"], c.model);
            if (c.effort)
                EXPECT_EQ((*body)["reasoning"]["effort"], *c.effort);
            else
                EXPECT_FALSE(body->contains("reasoning"));
        }
}

// A gateway that echoes its token in an error body, placed so that the step's cut (400 characters) or
// the probe's (300) would go through it: no piece of it is shown.
TEST(GatewaySelftest, AnEchoedTokenAcrossACutLeavesNoPiece) {
    const std::string token = planted_gateway_token;
    // At 290 the token starts ten characters before the probe's cut, at 390 ten before the step's;
    // at 299 and 399 just one character lies before the cut.
    for (std::size_t offset : {290, 293, 296, 299, 390, 393, 396, 399}) {
        SCOPED_TRACE(offset);
        SelftestWorld w;
        std::string body = std::string(offset, 'a') + token + " tail of the page";
        // Both error answers go in ahead of the standard ones, so each gateway step gets the page
        // with the token.
        w.gateway.on("GET", "/v1/models", Reply::text(body, 401));
        w.gateway.on("POST", "/v1/responses", Reply::text(body, 502));
        w.standard_gateway();
        auto steps = w.run("en");
        ASSERT_EQ(steps.size(), 5u);
        // Each run of 8 characters of the token is searched for, so a piece from the middle or end
        // is found as well as one from the start.
        for (const auto& step : steps)
            for (std::size_t i = 0; i + 8 <= token.size(); ++i)
                EXPECT_THAT(step.detail, Not(HasSubstr(token.substr(i, 8)))) << step.step;
    }
}
