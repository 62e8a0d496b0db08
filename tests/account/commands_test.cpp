#include "account/commands.hpp"

#include <gmock/gmock.h>

#include "platform/thread.hpp"

#include "account/login_status.hpp"
#include "account_kit.hpp"
#include "platform/base/launch_args.hpp"
#include "support/fake_host.hpp"

using namespace quarn;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace {

struct CommandWorld : testkit::AccountWorld {
    shell::CommandHandlers handlers;
    std::shared_ptr<testkit::FakeHost> host = std::make_shared<testkit::FakeHost>();
    CommandWorld() {
        for (auto name : {"QUARN_MODELS_INTERACTION_MODE", "QUARN_CODEX_ONBOARDING_ACCEPTANCE"}) home.env().unset(name);
        account::bind_commands(handlers);
    }
    shell::Answer call(const char* name, json::Record body = json::Record::object()) {
        return shell::dispatch(handlers, name, shell::CallBody::from_json(std::move(body)), host);
    }
    std::string login_status(const std::string& req_id) {
        std::size_t before = host->emitted().size();
        EXPECT_EQ(call("get_logged_in_user", {{"reqId", req_id}}).json, "null");
        EXPECT_TRUE(host->wait_for_emits(before + 1));
        auto reply = host->emitted().back();
        EXPECT_EQ(reply.event, "login-status-result");
        return reply.payload;
    }
};

}  // namespace

TEST(AccountCommands, KeychainRowsAnswerAndRejectWithMessageObjects) {
    CommandWorld w;
    EXPECT_EQ(w.call("keychain_get", {{"key", "user_id"}}).json, "null");
    EXPECT_EQ(w.call("keychain_set", {{"key", "user_id"}, {"value", "u-7"}}).json, "null");
    EXPECT_EQ(w.call("keychain_get", {{"key", "user_id"}}).json, "\"u-7\"");
    EXPECT_EQ(w.call("keychain_delete", {{"key", "user_id"}}).json, "null");
    EXPECT_EQ(w.call("save_tokens", {{"access", "a"}, {"refresh", "r"}}).json, "null");

    w.store->fail_on("user_id", "No such secret collection");
    auto failed = w.call("keychain_get", {{"key", "user_id"}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.json, R"({"message":"No such secret collection"})");
    auto bad_args = w.call("keychain_set", {{"key", "user_id"}});
    EXPECT_FALSE(bad_args.ok);
    EXPECT_THAT(bad_args.json, ::testing::StartsWith("\"invalid args `value` for command `keychain_set`"));
}

TEST(AccountCommands, PageCannotReadOrPlantTokens) {
    CommandWorld w;
    ASSERT_TRUE(w.store->set("access_token", "at-secret-value"));
    ASSERT_TRUE(w.store->set("refresh_token", "rt-secret-value"));
    for (const char* key : {"access_token", "refresh_token", "device_id", "chatgpt_login_mode", "anything"}) {
        auto read = w.call("keychain_get", {{"key", key}});
        EXPECT_FALSE(read.ok) << key;
        EXPECT_EQ(read.json,
                  std::string(R"({"message":"keychain account \")") + key + R"(\" is not available to the page"})");
        EXPECT_THAT(read.json, AllOf(Not(HasSubstr("at-secret-value")), Not(HasSubstr("rt-secret-value"))));
        EXPECT_FALSE(w.call("keychain_set", {{"key", key}, {"value", "planted"}}).ok) << key;
    }
    // Nothing was written, and the native side's own reads still see the stored pair.
    EXPECT_EQ(account::keychain_get("access_token").value(), "at-secret-value");
    EXPECT_EQ(account::keychain_get("refresh_token").value(), "rt-secret-value");
    EXPECT_FALSE(account::keychain_get("anything").value().has_value());
    // The accounts the page keeps itself still pass, and the token deletes of sign-out too.
    EXPECT_TRUE(w.call("keychain_set", {{"key", "active_workspace"}, {"value", "ws-1"}}).ok);
    EXPECT_EQ(w.call("keychain_get", {{"key", "active_workspace"}}).json, "\"ws-1\"");
    EXPECT_TRUE(w.call("keychain_delete", {{"key", "access_token"}}).ok);
    EXPECT_FALSE(account::keychain_get("access_token").value().has_value());
}

TEST(AccountCommands, DeviceIdentityShape) {
    CommandWorld w;
    auto answer = w.call("device_identity");
    ASSERT_TRUE(answer.ok);
    EXPECT_THAT(answer.json, MatchesRegex(R"(\{"device_id":"[0-9a-f]{32,64}","device_name":".*"\})"));
    EXPECT_EQ(w.call("device_identity").json.substr(0, 50), answer.json.substr(0, 50)) << "the id is kept";
}

TEST(AccountCommands, LoginStatusEnvelopes) {
    CommandWorld w;
    EXPECT_EQ(w.login_status(""), R"({"data":null,"error":null,"ok":true,"req_id":""})");

    ASSERT_TRUE(w.store->set("user_id", "u-1"));
    EXPECT_EQ(w.login_status("r1"), R"({"data":"u-1","error":null,"ok":true,"req_id":"r1"})");

    ASSERT_TRUE(w.store->set("refresh_token", "rt-secret-value"));
    auto with_token = w.login_status("r2");
    EXPECT_THAT(with_token, Not(HasSubstr("rt-secret-value")));
    EXPECT_THAT(with_token, MatchesRegex(R"(\{"data":"[^"]+","error":null,"ok":true,"req_id":"r2"\})"));
    ASSERT_TRUE(w.store->set("refresh_token", ""));
    EXPECT_EQ(w.login_status("r3"), R"({"data":"","error":null,"ok":true,"req_id":"r3"})");

    w.store->fail_on("refresh_token", "keyring locked");
    EXPECT_EQ(w.login_status("r4"), R"({"data":null,"error":"keyring locked","ok":false,"req_id":"r4"})");
    EXPECT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30))) << "workers outlive the test";
}

TEST(AccountCommands, LoginStatusFixtureUsers) {
    CommandWorld w;
    w.home.env().set("QUARN_CODEX_ONBOARDING_ACCEPTANCE", " installed ");
    EXPECT_EQ(w.login_status("a"), R"({"data":"controlled-onboarding-user","error":null,"ok":true,"req_id":"a"})");
    w.home.env().set("QUARN_MODELS_INTERACTION_MODE", "control");
    EXPECT_EQ(w.login_status("b"), R"({"data":"controlled-models-user","error":null,"ok":true,"req_id":"b"})");
    EXPECT_TRUE(quarn::wait_for_started_threads(std::chrono::seconds(30))) << "workers outlive the test";
}

TEST(AccountCommands, LoginStatusReadAtLaunchAnswersTheFirstQuestionWhileCurrent) {
    CommandWorld w;
    auto read_done = [] { return quarn::wait_for_started_threads(std::chrono::seconds(30)); };
    ASSERT_TRUE(w.store->set("refresh_token", "rt-secret-value"));
    const std::string signed_in = w.login_status("q");
    const std::string signed_out = R"({"data":null,"error":null,"ok":true,"req_id":"q"})";

    // Taken: the store fails after the read, and the first question still has the answer read before it.
    ASSERT_TRUE(account::start_login_status_read());
    ASSERT_TRUE(read_done());
    w.store->fail_on("refresh_token", "keyring locked");
    EXPECT_EQ(w.login_status("q"), signed_in);
    // Once: the next question reads the store.
    EXPECT_EQ(w.login_status("q"), R"({"data":null,"error":"keyring locked","ok":false,"req_id":"q"})");
    w.store->clear_failure("refresh_token");

    // Not taken after a write through the app: a sign-in between the read and the question.
    ASSERT_TRUE(w.store->remove("refresh_token"));
    ASSERT_TRUE(account::start_login_status_read());
    ASSERT_TRUE(read_done());
    ASSERT_TRUE(account::save_tokens("at-secret-value", "rt-secret-value"));
    EXPECT_EQ(w.login_status("q"), signed_in);
    // Nor after a delete.
    ASSERT_TRUE(account::start_login_status_read());
    ASSERT_TRUE(read_done());
    ASSERT_TRUE(account::keychain_delete("refresh_token"));
    EXPECT_EQ(w.login_status("q"), signed_out);

    // Not taken when it failed: the question reads the store again.
    ASSERT_TRUE(w.store->set("refresh_token", "rt-secret-value"));
    w.store->fail_on("refresh_token", "keyring locked");
    ASSERT_TRUE(account::start_login_status_read());
    ASSERT_TRUE(read_done());
    w.store->clear_failure("refresh_token");
    EXPECT_EQ(w.login_status("q"), signed_in);
    EXPECT_TRUE(read_done()) << "workers outlive the test";
}
