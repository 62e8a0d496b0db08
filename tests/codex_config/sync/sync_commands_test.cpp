// The sync commands through the dispatcher: what the page receives, what the activity log keeps, and
// the ChatGPT login switch.
#include <gmock/gmock.h>
#include <unistd.h>

#include "account/handoff.hpp"
#include "account/keychain.hpp"
#include "codex_config/sync/commands.hpp"
#include "codex_config/sync/ensure_flow.hpp"
#include "commands/command_args.hpp"
#include "sync_kit.hpp"

using namespace quarn;
using ::testing::HasSubstr;
using ::testing::Not;
using testkit::GatewayConfig;
using testkit::Reply;

namespace {

// A sync world with the commands bound to it and a fake page that collects their events. Commands
// that answer directly are tested with call; those that work on a thread and report by event go
// through broadcast.
struct CommandSyncWorld : testkit::SyncWorld {
    shell::CommandHandlers handlers;
    std::shared_ptr<testkit::FakeHost> page = std::make_shared<testkit::FakeHost>();
    CommandSyncWorld() {
        codex_config::bind_sync_commands(handlers);
        // set_chatgpt_login carries no admin URL in its body, so the flow it starts has to find
        // the test server through the environment.
        home.env().set("QUARN_ADMIN_URL", base());
    }

    shell::Answer call(const std::string& name, json::Map body) {
        return shell::dispatch(handlers, name, shell::CallBody::from_json(body), page);
    }
    // The one broadcast a threaded command makes.
    testkit::FakeHost::Emitted broadcast(const std::string& name, json::Map body) {
        // Counted before the call, since the thread may emit before call returns. With one event
        // already there, before is 1, the wait is for 2 and the new event is at index 1.
        std::size_t before = page->emitted().size();
        EXPECT_EQ(call(name, std::move(body)).json, "null");
        EXPECT_TRUE(page->wait_for_emits(before + 1));
        return page->emitted().at(before);
    }
    // A line that does not parse becomes an empty map instead of being dropped, so the number of
    // records still matches the number of lines.
    std::vector<json::Map> activities() const {
        std::vector<json::Map> records;
        for (const auto& line : activity_lines()) records.push_back(json::parse(line).value_or(json::Map()));
        return records;
    }
};

// The log adds diagnostic fields of its own to these records; the command's fields must be there.
void expect_fields(const json::Map& payload, const json::Map& fields) {
    for (const auto& [key, value] : fields.items()) EXPECT_EQ(payload.value(key, json::Map("(missing)")), value) << key;
}

// With the handoff in place the apply still counts as a success, but with no models, no plugins
// and the native base. The payload is compared as text, so a change in the order of its keys fails
// the test.
TEST(SyncCommands, ApplyBroadcastsConfigAppliedInDeclaredOrder) {
    CommandSyncWorld world;
    world.write_handoff();

    auto event = world.broadcast("apply_codex_config", {{"adminUrl", world.base()}});
    EXPECT_EQ(event.event, "config-applied");
    // json::string_text brings the quotes and the escapes of the path, so the literals around it
    // stop right at the colon and start again at the comma.
    EXPECT_EQ(event.payload, R"({"ok":true,"result":{"models_written":0,"plugins_enabled":0,"base_url":"chatgpt-native",)"
                             R"("config_path":)" + json::string_text(world.config_toml().string()) +
                                 R"(,"workspace_id":null},"error":null})");

    // Nothing waits for the log here: the record has to be written before the event goes out, or
    // this read could come too early.
    auto records = world.activities();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["type"], "config.sync");
    EXPECT_EQ(records[0]["summary"], "应用 Codex 配置");
    EXPECT_EQ(records[0]["status"], "ok");
    expect_fields(records[0]["payload"], json::Map{{"source", "apply_codex_config"},
                                                {"models_written", 0},
                                                {"plugins_enabled", 0},
                                                {"base_url", "chatgpt-native"},
                                                {"workspace_id", nullptr}});
}

// The call itself still answers "null", which broadcast checks; the failure shows only in the
// event, with the same three keys as a success, and in the log.
TEST(SyncCommands, ApplyFailureTravelsInThePayload) {
    CommandSyncWorld world;
    (void)world.store->remove("access_token");

    auto event = world.broadcast("apply_codex_config", {{"adminUrl", world.base()}});
    EXPECT_EQ(event.payload, R"({"ok":false,"result":null,"error":"未登录：缺 access token"})");

    auto records = world.activities();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["status"], "failed");
    expect_fields(records[0]["payload"], json::Map{{"source", "apply_codex_config"}});
    EXPECT_EQ(records[0]["error"], "未登录：缺 access token");
}

// Inside the envelope the result is a generic value: its keys come out sorted. Only a changed token is
// worth a record.
TEST(SyncCommands, ResyncAnswersOnItsReplyEvent) {
    // The workspace has to be set before body() builds the reply from the configuration.
    CommandSyncWorld world;
    GatewayConfig config;
    config.workspace_id = "c3";
    world.serve_config({Reply::json(config.body())});
    json::Map body{{"adminUrl", world.base()}, {"reqId", "r-1"}};

    // body is passed as a copy, since the second resync sends it again.
    auto first = world.broadcast("resync_config", body);
    EXPECT_EQ(first.event, "resync-config-result");
    EXPECT_EQ(first.payload, R"({"data":{"base_url":"https://gateway.example/v1","config_path":)" +
                                 json::string_text(world.config_toml().string()) +
                                 R"(,"models":2,"ok":true,"token_changed":true,"workspace_id":"c3"},)"
                                 R"("error":null,"ok":true,"req_id":"r-1"})");
    // The result is not needed, but the wait inside broadcast is: once it returns, the second
    // resync has finished too, and the single record below shows that an unchanged token added
    // none.
    world.broadcast("resync_config", body);

    auto records = world.activities();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["summary"], "远程配置已变更并应用");
    expect_fields(records[0]["payload"], json::Map{{"source", "resync"},
                                                {"base_url", config.base_url},
                                                {"models", 2},
                                                {"workspace_id", "c3"},
                                                {"token_changed", true}});
}

// The handoff that lets an apply succeed makes a resync fail, and the failure is recorded although
// a resync without a changed token is not.
TEST(SyncCommands, ResyncFailureIsRecorded) {
    CommandSyncWorld world;
    world.write_handoff();

    auto event = world.broadcast("resync_config", {{"adminUrl", world.base()}, {"reqId", "r-2"}});
    EXPECT_EQ(event.payload, R"({"data":null,"error":"HANDOFF","ok":false,"req_id":"r-2"})");

    auto records = world.activities();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["summary"], "重新同步配置失败");
    EXPECT_EQ(records[0]["status"], "failed");
    expect_fields(records[0]["payload"], json::Map{{"source", "resync"}});
    EXPECT_EQ(records[0]["error"], "HANDOFF");
}

// Unlike resync_config, this command returns its result in the answer, with the keys in declared
// order and no envelope around them.
TEST(SyncCommands, ResyncForANamedWorkspaceAnswersTheCall) {
    CommandSyncWorld world;
    // The command accepts only the workspace that is already stored as the active one: a1 matches,
    // while b2 below is refused.
    ASSERT_TRUE(account::keychain_set(account::active_workspace_key, "a1"));

    auto answer = world.call("resync_config_ws", {{"adminUrl", world.base()}, {"workspace", "a1"}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"({"ok":true,"base_url":"https://gateway.example/v1","config_path":)" +
                               json::string_text(world.config_toml().string()) +
                               R"(,"models":2,"workspace_id":"a1","token_changed":true})");
    auto refused = world.call("resync_config_ws", {{"adminUrl", world.base()}, {"workspace", "b2"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"("workspace selection must be persisted before resync")");

    // The call is over when it answers, so no wait is needed. Neither the success, even with
    // token_changed true, nor the refusal leaves a record or an event.
    EXPECT_TRUE(world.activities().empty());
    EXPECT_TRUE(world.page->emitted().empty());
}

// The refusal has to come before any change: the switch stays unset and the intent counter does
// not move.
TEST(SyncCommands, ChatgptLoginRefusedWhileThePolicyForcesTheOrganisation) {
    CommandSyncWorld world;
    world.admin.on("GET", testkit::me_policy_path, Reply::json(testkit::forcing_policy()));
    // The counter is a global that other tests in the same process can move, so it is compared
    // with its value at the start and not with a fixed number.
    auto generation = account::LOCAL_CONFIG_INTENT_GENERATION.load();

    auto answer = world.call("set_chatgpt_login", {{"enabled", true}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("组织策略不允许使用个人 ChatGPT 订阅")");
    EXPECT_EQ(world.store->peek("chatgpt_login_mode"), std::nullopt);
    EXPECT_EQ(account::LOCAL_CONFIG_INTENT_GENERATION.load(), generation);
}

TEST(SyncCommands, ChatgptLoginOnGivesCodexItsOwnLoginBack) {
    CommandSyncWorld world;
    world.seed_codex_home();
    ASSERT_TRUE(codex_config::ensure_augmentations(world.base()));
    // Shows that the take-over really happened; without it the checks on the restored files would
    // also pass if nothing had ever been changed.
    ASSERT_THAT(testkit::read_file(world.config_toml()), HasSubstr(GatewayConfig{}.token));

    auto answer = world.call("set_chatgpt_login", {{"enabled", true}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");

    EXPECT_EQ(world.store->peek("chatgpt_login_mode"), "1");
    // The user's own login and configuration, as they were before the take-over.
    EXPECT_EQ(testkit::read_file(world.auth_json()), R"({"tokens":{"id_token":"user-login"}})");
    EXPECT_EQ(testkit::read_file(world.config_toml()), "model = \"o3\"\n# the user's own note\n");
}

// The switch is stored even though the call fails, so the user's choice is not lost with the
// failed revert.
TEST(SyncCommands, ChatgptLoginStaysOnWhenTheRevertFails) {
    CommandSyncWorld world;
    world.seed_codex_home();
    ASSERT_TRUE(codex_config::ensure_augmentations(world.base()));
    // Root is not held back by the folder's permissions, so the revert would succeed and the test
    // would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    // A Codex home that takes no file makes the revert fail.
    auto codex = world.home.codex_home();
    // Read and execute let the files inside be found and opened, but none can be created, renamed
    // or removed.
    std::filesystem::permissions(codex, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    auto answer = world.call("set_chatgpt_login", {{"enabled", true}});
    // Write access returns before the checks, so the folder is not left locked whatever they find.
    std::filesystem::permissions(codex, std::filesystem::perms::owner_all);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(world.store->peek("chatgpt_login_mode"), "1");
}

// The way back in one call: the handoff goes, the switch is stored as "0" rather than removed, and
// the configuration is fetched and written before the answer.
TEST(SyncCommands, ChatgptLoginOffTakesCodexOverAgain) {
    CommandSyncWorld world;
    (void)world.store->set("chatgpt_login_mode", "1");
    world.write_handoff();
    // Read after the setup, so the difference of two below belongs to the call alone.
    auto generation = account::LOCAL_CONFIG_INTENT_GENERATION.load();

    auto answer = world.call("set_chatgpt_login", {{"enabled", false}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");

    EXPECT_EQ(world.store->peek("chatgpt_login_mode"), "0");
    EXPECT_FALSE(std::filesystem::exists(world.handoff()));
    EXPECT_EQ(account::LOCAL_CONFIG_INTENT_GENERATION.load(), generation + 2);
    // The ensure flow ran against QUARN_ADMIN_URL before the answer.
    EXPECT_EQ(world.config_requests(), 1u);
    // The gateway token in the file shows that the fetched configuration was also written, not
    // only requested.
    EXPECT_THAT(testkit::read_file(world.config_toml()), HasSubstr(GatewayConfig{}.token));
}

}  // namespace
