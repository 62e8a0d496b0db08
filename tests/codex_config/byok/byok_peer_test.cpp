// End to end with the pinned Codex CLI in a private network namespace: after a member's own apply,
// Codex talks to the member's provider with the member's key and one of the channel's models; a
// refused address leaves Codex on what it had.
#include <gmock/gmock.h>

#include <filesystem>

#include "byok_kit.hpp"
#include "codex_config/byok/commands.hpp"
#include "codex_config/byok/providers.hpp"
#include "codex_config/sync/sync_kit.hpp"
#include "commands/command_args.hpp"
#include "support/codex_cli.hpp"

using namespace quarn;
using codex_config::WorkspaceByokPlan;
using testkit::ConfirmedPlan;

namespace {

// Smallest event stream that completes one model turn: the response is created, one assistant
// message item arrives whole, and the response completes under the same id resp_1 with its usage,
// 1 input + 1 output = 2 tokens.
testkit::Reply completed_reply() {
    auto reply = testkit::Reply::text(testkit::sse({
        testkit::sse_event(R"({"type":"response.created","response":{"id":"resp_1"}})"),
        testkit::sse_event(R"({"type":"response.output_item.done","item":{"type":"message","role":"assistant",)"
                           R"("id":"m1","content":[{"type":"output_text","text":"ok"}]}})"),
        testkit::sse_event(R"({"type":"response.completed","response":{"id":"resp_1","usage":{"input_tokens":1,)"
                           R"("input_tokens_details":null,"output_tokens":1,"output_tokens_details":null,)"
                           R"("total_tokens":2}}})"),
    }));
    // The body is a series of server-sent events, so the reply has to announce it as such.
    reply.content_type = "text/event-stream";
    return reply;
}

// One member's machine for one test. On destruction the body of the destructor runs first, then
// the members go in reverse order, so the confirmed plan is forgotten while the handlers and the
// home of the base still exist.
struct PeerWorld : testkit::SyncWorld {
    shell::CommandHandlers handlers;
    std::shared_ptr<testkit::FakeHost> page = std::make_shared<testkit::FakeHost>();
    ConfirmedPlan plan{WorkspaceByokPlan::pro};

    // The work folder has to exist before codex_exec, which uses it as the working directory.
    PeerWorld() {
        codex_config::bind_byok_commands(handlers);
        std::filesystem::create_directories(home.root() / "work");
    }
    // The provider host lives outside this object and would leak into later tests. Resetting it
    // here also covers a test that a failed ASSERT leaves early; without an earlier setting it
    // simply stays unset.
    ~PeerWorld() { codex_config::set_provider_host("openai", std::nullopt); }

    shell::Answer call(const char* name, json::Record body) {
        return shell::dispatch(handlers, name, shell::CallBody::from_json(std::move(body)), page);
    }
    // Two kinds of failure stay apart: callers assert the Result first, and expect_model_call then
    // checks the exit status inside it.
    Result<process::Output> codex_exec() {
        return testkit::run_codex(home, {"exec", "--skip-git-repo-check", "say hello"}, home.root() / "work");
    }
};

// Judges the newest recorded request. Which model Codex picks is left open: it only has to be one
// of the given names.
void expect_model_call(const testkit::FakeGateway& provider, const process::Output& ran, const std::string& key,
                       const std::vector<std::string>& models) {
    EXPECT_TRUE(ran.success()) << ran.err;
    auto requests = provider.requests_to("/v1/responses");
    // An ASSERT, because back() on an empty vector is undefined; Codex's error output tells why no
    // request came.
    ASSERT_FALSE(requests.empty()) << ran.err;
    EXPECT_EQ(requests.back().header("authorization"), "Bearer " + key);
    auto body = json::parse(requests.back().body).value_or(json::Map());
    EXPECT_THAT(models, ::testing::Contains(body.value("model", std::string("<none>"))));
}

TEST(ByokPeer, CodexUsesTheAppliedChannelsKeyAtTheProvidersAddress) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    // Entered before the gateway opens its port: a socket belongs to the network namespace it was
    // created in, and Codex has to reach it over the same loopback.
    ASSERT_TRUE(testkit::enter_private_network());
    PeerWorld world;
    auto certificates = testkit::TestCertificates::create(world.home.root());
    // Setting a provider host replaces only the host part and the address stays https, so Codex
    // needs this authority to accept the fake provider's certificate.
    world.home.env().set("CODEX_CA_CERTIFICATE", certificates.ca_file.string());
    testkit::FakeGateway provider(certificates);
    provider.on("POST", "/v1/responses", [](const testkit::RecordedRequest&) { return completed_reply(); });
    codex_config::set_provider_host("openai", "127.0.0.1:" + std::to_string(provider.port()));

    // Key and models differ from the kit's defaults, so a match at the provider can only come from
    // this channel.
    auto own = testkit::channel("mine");
    own.api_key = "sk-member-own-key";
    own.models = {"own-model-b", "own-model-a"};
    auto applied =
        world.call("apply_byok_channels", {{"channels", json::Record::array({own.to_json()})}, {"plan", "pro"}});
    ASSERT_TRUE(applied.ok) << applied.json;
    EXPECT_THAT(applied.json, ::testing::HasSubstr(provider.origin() + "/v1"));

    auto ran = world.codex_exec();
    ASSERT_TRUE(ran) << ran.error();
    expect_model_call(provider, *ran, own.api_key, own.models);
}

TEST(ByokPeer, AdHocLoopbackAddressIsUsedAndARemoteHttpOneIsRefused) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    PeerWorld world;
    testkit::FakeGateway gateway;
    gateway.on("POST", "/v1/responses", [](const testkit::RecordedRequest&) { return completed_reply(); });
    const std::vector<std::string> models{"own-model"};

    // Here the address is an argument of the command. No provider host is set and the gateway gets
    // no certificates.
    auto applied = world.call(
        "apply_byok_config",
        {{"baseUrl", gateway.origin() + "/v1"}, {"apiKey", "sk-ad-hoc-key"}, {"models", models}, {"plan", "pro"}});
    ASSERT_TRUE(applied.ok) << applied.json;
    auto ran = world.codex_exec();
    ASSERT_TRUE(ran) << ran.error();
    expect_model_call(gateway, *ran, "sk-ad-hoc-key", models);

    // Taken after the Codex run, so anything that run wrote is already included and a difference
    // can only come from the refused call.
    auto before = world.codex_files();
    auto refused = world.call(
        "apply_byok_config",
        {{"baseUrl", "http://models.example/v1"}, {"apiKey", "sk-other-key"}, {"models", models}, {"plan", "pro"}});
    EXPECT_FALSE(refused.ok);
    // The refusal text goes back to the page and must not repeat the key it was given.
    EXPECT_THAT(refused.json, ::testing::Not(::testing::HasSubstr("sk-other-key")));
    EXPECT_EQ(world.codex_files(), before);

    auto again = world.codex_exec();
    ASSERT_TRUE(again) << again.error();
    expect_model_call(gateway, *again, "sk-ad-hoc-key", models);
}

}  // namespace
