#include "codex_control/commands.hpp"

#include <gmock/gmock.h>

#include "platform/http.hpp"
#include "platform/thread.hpp"

#include <thread>

#include "codex_control/codex_world.hpp"
#include "support/fake_host.hpp"
#include "support/fake_http_server.hpp"

using namespace quarn;
using namespace quarn::codex_control;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

struct Bound {
    shell::CommandHandlers handlers = [] {
        shell::CommandHandlers h;
        bind_commands(h, {.poll = 1ms});
        return h;
    }();
    std::shared_ptr<testkit::FakeHost> host = std::make_shared<testkit::FakeHost>();

    shell::Answer call(std::string_view name, json::Record body = json::Record::object()) {
        return shell::dispatch(handlers, name, shell::CallBody::from_json(std::move(body)), host);
    }
};

}  // namespace

TEST(CodexCommands, StatusRowsAnswerAtOnce) {
    testkit::CodexWorld world;
    Bound app;
    auto status = app.call("codex_status");
    EXPECT_TRUE(status.ok);
    EXPECT_EQ(status.json, R"({"installed":false,"version":null,"running":false,"auto_update":true})");

    world.add_bundle({.version = "3.1.0"});
    world.set_running();
    EXPECT_EQ(app.call("codex_status").json, R"({"installed":false,"version":null,"running":true,"auto_update":true})");
    EXPECT_EQ(app.call("redetect_codex").json,
              R"({"installed":true,"version":"3.1.0","running":true,"auto_update":true})");
    EXPECT_EQ(app.call("codex_running").json, "true");
}

TEST(CodexCommands, LaunchAndUpdateAnswers) {
    testkit::CodexWorld world;
    Bound app;
    auto launched = app.call("launch_codex");
    EXPECT_FALSE(launched.ok);
    EXPECT_EQ(launched.json, R"("未找到已验证的 Codex/ChatGPT 应用（open 失败）—— 请确认已安装")");

    world.add_bundle({});
    launched = app.call("launch_codex");
    EXPECT_TRUE(launched.ok);
    EXPECT_EQ(launched.json, "null");

    world.set_state("brew-upgrade.exit", "1");
    world.set_state("brew-upgrade.err", "already installed");
    world.set_state("brew-info.out", "==> codex-app: 1.0.0\n");  // the bundle's version
    auto updated = app.call("codex_update");
    EXPECT_TRUE(updated.ok);
    EXPECT_EQ(updated.json, R"("Codex 已是最新版本")");

    auto switched = app.call("set_codex_auto_update", {{"enabled", false}});
    EXPECT_TRUE(switched.ok);
    EXPECT_EQ(switched.json, "false");
    EXPECT_FALSE(app.call("set_codex_auto_update").ok) << "enabled is required";
}

TEST(CodexCommands, CheckUpdateBroadcastsItsEnvelope) {
    testkit::CodexWorld world;
    world.add_bundle({.version = "1.0.0"});
    world.set_state("brew-info.out", "==> codex-app: 1.0.1,\n");
    Bound app;
    auto answer = app.call("codex_check_update", {{"reqId", "r-7"}});
    EXPECT_EQ(answer.json, "null");
    ASSERT_TRUE(app.host->wait_for_emits(1));
    auto events = app.host->emitted("codex-update-check-result");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(
        events[0].payload,
        R"({"data":{"installed":"1.0.0","latest":"1.0.1","update_available":true},"error":null,"ok":true,"req_id":"r-7"})");
    EXPECT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30))) << "the worker outlives the test";
}

TEST(CodexCommands, RestartRunsOnAThreadAndBroadcastsNothing) {
    testkit::CodexWorld world;
    auto bundle = world.add_bundle({});
    world.set_running_for(3);
    Bound app;
    auto answer = app.call("restart_codex");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    for (int i = 0; i < 1000 && world.calls("open").empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_THAT(world.calls("open"), ElementsAre(ElementsAre(bundle.string())));
    EXPECT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30))) << "the worker outlives the test";
    EXPECT_TRUE(app.host->emitted().empty());
}

TEST(CodexCommands, MirrorUpdateCheckReadsTheAdminManifest) {
    using testkit::Reply;
    testkit::CodexWorld world;
    world.add_bundle({.version = "26.1.0"});
    testkit::FakeAdminServer admin;
    Bound app;
    auto check = [&](const Reply& reply) {
        admin.on("GET", "/api/v1/codex/manifest", [reply](const auto&) { return reply; });
        return app.call("codex_mirror_update_check", {{"adminUrl", admin.origin() + "/"}});
    };
    auto latest_with = [](const std::string& key) {
        return R"("platforms":{"mac-x64":{"latest":{"version":"26.2.0","officialUrl":"https://x.example/a.dmg","mirrorKey":")" +
               key + R"("}}})";
    };
    const std::string latest = latest_with("codex/mac-x64/key.zip");
    struct Case {
        const char* name;
        std::string manifest;
        std::string answer;
    };
    const Case cases[] = {
        {"https mirror",
         R"({"mirror":{"available":true,"baseUrl":"https://m.example//"},)" + latest + "}",
         R"({"installed":"26.1.0","latest":"26.2.0","update_available":true,"download_url":"https://m.example/codex/mac-x64/key.zip","official_url":"https://x.example/a.dmg","mirror_available":true,"platform":"mac-x64"})"},
        // The link opens in the browser: a mirror counts only as the install's download list takes it.
        {"plain http mirror",
         R"({"mirror":{"available":true,"baseUrl":"http://m.example//"},)" + latest + "}",
         R"({"installed":"26.1.0","latest":"26.2.0","update_available":true,"download_url":"https://x.example/a.dmg","official_url":"https://x.example/a.dmg","mirror_available":true,"platform":"mac-x64"})"},
        {"key outside the archive folder",
         R"({"mirror":{"available":true,"baseUrl":"https://m.example"},)" + latest_with("other/key.zip") + "}",
         R"({"installed":"26.1.0","latest":"26.2.0","update_available":true,"download_url":"https://x.example/a.dmg","official_url":"https://x.example/a.dmg","mirror_available":true,"platform":"mac-x64"})"},
        {"mirror not available", R"({"mirror":{"available":false,"baseUrl":"https://m.example"},)" + latest + "}",
         R"({"installed":"26.1.0","latest":"26.2.0","update_available":true,"download_url":"https://x.example/a.dmg","official_url":"https://x.example/a.dmg","mirror_available":false,"platform":"mac-x64"})"},
        {"empty base", R"({"mirror":{"available":true,"baseUrl":"/"},)" + latest + "}",
         R"({"installed":"26.1.0","latest":"26.2.0","update_available":true,"download_url":"https://x.example/a.dmg","official_url":"https://x.example/a.dmg","mirror_available":true,"platform":"mac-x64"})"},
        {"nothing known", R"({"platforms":{"mac-x64":{"latest":{"version":"26.1.0"}}}})",
         R"({"installed":"26.1.0","latest":"26.1.0","update_available":false,"download_url":null,"official_url":null,"mirror_available":false,"platform":"mac-x64"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = check(Reply::json(c.manifest));
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json, c.answer);
    }
    auto asked = admin.requests_to("/api/v1/codex/manifest");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().query, "platform=mac-x64&channel=latest");

    auto failed = check(Reply::json("{}", 502));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.json, R"("拉 Codex manifest 失败: HTTP 502")");
    // An error status stays that status when its body breaks off or stalls.
    for (const Reply& broken : {Reply::cut_short(500), Reply::stalled(404)}) {
        auto answer = check(broken);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, "\"拉 Codex manifest 失败: HTTP " + std::to_string(broken.status) + "\"");
    }
    auto unreadable = check(Reply::text(std::string(http::default_max_body_bytes + 1, 'x')));
    EXPECT_FALSE(unreadable.ok);
    EXPECT_THAT(unreadable.json, ::testing::StartsWith(R"("读取 manifest 响应失败: )"));
    auto not_json = check(Reply::text("<html>"));
    EXPECT_FALSE(not_json.ok);
    EXPECT_THAT(not_json.json, ::testing::StartsWith(R"("解析 manifest 失败: )"));
    auto unreachable = app.call("codex_mirror_update_check",
                                {{"adminUrl", "http://127.0.0.1:" + std::to_string(testkit::unused_loopback_port())}});
    EXPECT_FALSE(unreachable.ok);
    EXPECT_THAT(unreachable.json, ::testing::StartsWith(R"("拉 Codex manifest 失败: )"));
}
