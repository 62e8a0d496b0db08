// End to end with the pinned Codex CLI in a private network namespace: after apply_codex_config Codex
// talks to the organisation's gateway with the gateway token; after the managed cleanup it runs on the
// user's own configuration again. Tokens come from the sign-in in the secret store.
#include <gmock/gmock.h>

#include <filesystem>

#include "codex_config/render/managed_cleanup.hpp"
#include "codex_config/sync/commands.hpp"
#include "commands/command_args.hpp"
#include "platform/base/json.hpp"
#include "support/codex_cli.hpp"
#include "sync_kit.hpp"

using namespace quarn;
using ::testing::HasSubstr;

namespace {

testkit::Reply completed_reply() {
    auto reply = testkit::Reply::text(testkit::sse({
        testkit::sse_event(R"({"type":"response.created","response":{"id":"resp_1"}})"),
        testkit::sse_event(R"({"type":"response.output_item.done","item":{"type":"message","role":"assistant",)"
                           R"("id":"m1","content":[{"type":"output_text","text":"ok"}]}})"),
        testkit::sse_event(R"({"type":"response.completed","response":{"id":"resp_1","usage":{"input_tokens":1,)"
                           R"("input_tokens_details":null,"output_tokens":1,"output_tokens_details":null,)"
                           R"("total_tokens":2}}})"),
    }));
    reply.content_type = "text/event-stream";
    return reply;
}

TEST(SyncPeer, CodexUsesTheGatewayAfterApplyAndItsOwnConfigurationAfterCleanup) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::SyncWorld world;
    testkit::FakeGateway gateway, own;
    gateway.on("POST", "/v1/responses", [](const testkit::RecordedRequest&) { return completed_reply(); });
    own.on("POST", "/v1/responses", [](const testkit::RecordedRequest&) { return completed_reply(); });

    testkit::GatewayConfig config;
    config.base_url = gateway.origin() + "/v1";
    world.serve_config({testkit::Reply::json(config.body())});
    // The take-over owns the top-level model keys; the user's provider table is what must survive.
    const std::string user_text = "# my own provider\n[model_providers.own]\nname = \"own\"\nbase_url = \"" +
                                  own.origin() + "/v1\"\nwire_api = \"responses\"\n";
    testkit::write_file(world.config_toml(), user_text);
    std::filesystem::create_directories(world.home.root() / "work");
    auto run_codex = [&](std::vector<std::string> options) {
        options.insert(options.begin(), "exec");
        for (const char* arg : {"--skip-git-repo-check", "say hello"}) options.push_back(arg);
        return testkit::run_codex(world.home, options, world.home.root() / "work");
    };

    shell::CommandHandlers handlers;
    codex_config::bind_sync_commands(handlers);
    auto page = std::make_shared<testkit::FakeHost>();
    auto answer = shell::dispatch(handlers, "apply_codex_config",
                                  shell::CallBody::from_json({{"adminUrl", world.base()}}), page);
    ASSERT_EQ(answer.json, "null");
    ASSERT_TRUE(page->wait_for_emits(1));
    auto applied = json::parse(page->emitted().at(0).payload).value_or(json::Map());
    ASSERT_EQ(applied["ok"], true) << page->emitted().at(0).payload;

    auto taken_over = run_codex({});
    ASSERT_TRUE(taken_over) << taken_over.error();
    EXPECT_TRUE(taken_over->success()) << taken_over->err;
    auto requests = gateway.requests_to("/v1/responses");
    ASSERT_FALSE(requests.empty()) << taken_over->err;
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + config.token);
    EXPECT_TRUE(own.requests().empty());

    auto cleaned = codex_config::cleanup_codex_managed();
    ASSERT_TRUE(cleaned) << cleaned.error();

    auto given_back = run_codex({"-c", "model_provider=\"own\"", "-c", "model=\"my-model\""});
    ASSERT_TRUE(given_back) << given_back.error();
    EXPECT_TRUE(given_back->success()) << given_back->err;
    EXPECT_FALSE(own.requests_to("/v1/responses").empty()) << given_back->err;
    EXPECT_EQ(gateway.requests_to("/v1/responses").size(), requests.size());
    EXPECT_THAT(testkit::read_file(world.config_toml()), HasSubstr(user_text));
}

}  // namespace
