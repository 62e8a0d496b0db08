#include "codex_control/commands.hpp"

#include <gmock/gmock.h>

#include "platform/thread.hpp"

#include <thread>

#include "codex_control/codex_world.hpp"
#include "support/fake_host.hpp"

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
