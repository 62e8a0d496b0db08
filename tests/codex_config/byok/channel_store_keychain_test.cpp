// The stored channel list on the real libsecret store of a private D-Bus session: what the page saves
// comes back normalised, a damaged item is reported, and a plan change can make the stored list fail.
#include <gmock/gmock.h>

#include "account/keychain.hpp"
#include "byok_kit.hpp"
#include "codex_config/byok/channel_store.hpp"
#include "codex_config/byok/commands.hpp"
#include "commands/command_args.hpp"
#include "platform/keyring_kit.hpp"
#include "support/fake_host.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using codex_config::WorkspaceByokPlan;
using testkit::ConfirmedPlan;

namespace {

// Runs the commands by name against the process-wide secret store. Each test has to start without
// a stored list, which the cleanup of the one before provides.
class StoredChannels : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_SECRET_SERVICE();
        account::set_secret_store(make_system_secret_store());
        codex_config::bind_byok_commands(handlers);
    }
    void TearDown() override {
        // Deletes through the store chosen in SetUp, so it has to come before that store is taken
        // away. Deleting a missing item must count as success too, because the test with the
        // rejected argument never stores one.
        EXPECT_TRUE(account::keychain_delete(account::byok_channels_key));
        account::set_secret_store(nullptr);
    }
    shell::Answer call(const char* name, json::Record body) {
        return shell::dispatch(handlers, name, shell::CallBody::from_json(std::move(body)), page);
    }

    testkit::TempHome home;
    shell::CommandHandlers handlers;
    std::shared_ptr<testkit::FakeHost> page = std::make_shared<testkit::FakeHost>();
};

// Both channels have priority 5, so the id decides: "a" becomes 0 and "b" becomes 1. " glm " is
// trimmed, "m2", " m1", "m2" shrink to m1 and m2 in sorted order, and both addresses are replaced
// by those of the providers. The first channel arrives with camelCase keys and leaves with
// snake_case ones.
TEST_F(StoredChannels, AliasesInSnakeCaseOutRenumbered) {
    ConfirmedPlan plan(WorkspaceByokPlan::pro);
    auto channels = json::Record::parse(
        R"([{"id":"b","name":"B","provider":" glm ","baseUrl":"https://page.example","apiKey":"sk-b",)"
        R"("models":["m2"," m1","m2"],"path":"direct","priority":5,"fallbackEnabled":true,"enabled":true},)"
        R"({"id":"a","name":"A","provider":"openai","base_url":"https://x","api_key":"","models":["m"],)"
        R"("path":"gateway","priority":5,"fallback_enabled":false,"enabled":true}])");
    // The plan name is accepted in capitals.
    auto saved = call("save_byok_channels", {{"channels", channels}, {"plan", "PRO"}});
    ASSERT_TRUE(saved.ok) << saved.json;
    const std::string expected =
        R"([{"id":"a","name":"A","provider":"openai","base_url":"https://api.openai.com/v1","api_key":"",)"
        R"("models":["m"],"path":"gateway","priority":0,"fallback_enabled":false,"enabled":true},)"
        R"({"id":"b","name":"B","provider":"glm","base_url":"https://open.bigmodel.cn/api/v1","api_key":"sk-b",)"
        R"("models":["m1","m2"],"path":"direct","priority":1,"fallback_enabled":true,"enabled":true}])";
    EXPECT_EQ(saved.json, expected);
    // The item holds the same bytes as the answer, so the order of keys in the output is part of
    // what is checked.
    EXPECT_EQ(account::keychain_get(account::byok_channels_key).value(), expected);

    auto listed = call("list_byok_channels", {{"plan", "pro"}});
    ASSERT_TRUE(listed.ok) << listed.json;
    EXPECT_EQ(listed.json, expected);

    // The server now says basic: the stored gateway channel fails the list and stays stored.
    ConfirmedPlan basic(WorkspaceByokPlan::basic);
    // The second guard has overwritten the pro plan. Neither guard restores an earlier value: both
    // clear the plan when the test ends.
    auto refused = call("list_byok_channels", {{"plan", "basic"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, json::string_text("Basic BYOK 仅支持直连 channel"));
    EXPECT_EQ(account::keychain_get(account::byok_channels_key).value(), expected);
}

// The damaged items fail at different depths: text that is no JSON, an object in place of the
// list, a channel without its enabled key, and a number in place of a channel. They share one
// message, which carries none of the stored text.
TEST_F(StoredChannels, MissingItemIsAnEmptyListAndADamagedOneIsReported) {
    ConfirmedPlan plan(WorkspaceByokPlan::basic);
    // Must run before the loop stores its first item: a missing item is a valid, empty list and
    // not an error.
    EXPECT_EQ(call("list_byok_channels", {{"plan", "basic"}}).json, "[]");
    auto complete = testkit::channel("c1").to_json();
    auto incomplete = complete;
    incomplete.erase("enabled");
    for (std::string item : {std::string("not json"), std::string(R"({"id":"c1"})"),
                             json::dump(json::Record::array({incomplete})), std::string("[1]")}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(account::keychain_set(account::byok_channels_key, item));
        auto listed = call("list_byok_channels", {{"plan", "basic"}});
        EXPECT_FALSE(listed.ok);
        EXPECT_EQ(listed.json, json::string_text("BYOK channel 数据损坏"));
    }
}

// The same kind of gap as in a damaged item, but here the caller sent it, so the message names the
// command, the argument and the missing field.
TEST_F(StoredChannels, IncompleteChannelArgumentIsRejectedLikeAnyBadArgument) {
    ConfirmedPlan plan(WorkspaceByokPlan::pro);
    auto channel = testkit::channel("c1").to_json();
    channel.erase("models");
    auto saved = call("save_byok_channels", {{"channels", json::Record::array({channel})}, {"plan", "pro"}});
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.json,
              json::string_text("invalid args `channels` for command `save_byok_channels`: missing field `models`"));
    // value() opens the Result of the read; the nullopt inside it means that no item exists. The
    // bad argument was turned down before anything was stored.
    EXPECT_EQ(account::keychain_get(account::byok_channels_key).value(), std::nullopt);
}

}  // namespace
