// The pinned Codex CLI reads what the writer rendered: a model call reaches the gateway with its token,
// the stub counts as a login until the revert, and the automation tool is a server only when present.
// Each test runs in a private network namespace.
#include <gmock/gmock.h>

#include <filesystem>

#include "codex_config/model_catalog.hpp"
#include "codex_config/render/auth_stub.hpp"
#include "codex_config/render/config_render.hpp"
#include "codex_config/render/config_write.hpp"
#include "codex_config/render/native_revert.hpp"
#include "codex_control/codex_world.hpp"
#include "config_corpus.hpp"
#include "platform/toml_read.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_http_server.hpp"

using namespace quarn;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string completed_reply() {
    return testkit::sse({
        testkit::sse_event(R"({"type":"response.created","response":{"id":"resp_1"}})"),
        testkit::sse_event(R"({"type":"response.output_item.done","item":{"type":"message","role":"assistant",)"
                           R"("id":"m1","content":[{"type":"output_text","text":"ok"}]}})"),
        testkit::sse_event(R"({"type":"response.completed","response":{"id":"resp_1","usage":{"input_tokens":1,)"
                           R"("input_tokens_details":null,"output_tokens":1,"output_tokens_details":null,)"
                           R"("total_tokens":2}}})"),
    });
}

account::MeConfig gateway_config(const testkit::FakeGateway& gateway) {
    account::MeConfig config;
    config.token = "gw-secret-7";
    config.base_url = gateway.origin() + "/v1";
    config.models = {"gpt-5.5", "gpt-6-sol"};
    return config;
}

Result<std::filesystem::path> render_and_stub(const account::MeConfig& config) {
    auto catalog = codex_config::write_catalog(config.models, config.supported_reasoning_levels);
    if (!catalog) return fail(catalog.error());
    auto written = codex_config::write_codex_config(config, "gpt-6-sol", catalog->path, std::nullopt,
                                                    account::PolicyEnforce{}, std::nullopt);
    if (!written) return written;
    TRY(codex_config::write_auth_stub());
    return written;
}

std::string output_of(const Result<process::Output>& run) {
    if (!run) return "(not run) " + run.error();
    return run->out + run->err;
}

}  // namespace

TEST(RenderPeer, CodexCallsTheGatewayWithItsTokenAndOurModel) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::CodexWorld world;
    testkit::FakeGateway gateway;
    gateway.on("POST", "/v1/responses", [](const testkit::RecordedRequest&) {
        auto reply = testkit::Reply::text(completed_reply());
        reply.content_type = "text/event-stream";
        return reply;
    });
    auto config = gateway_config(gateway);
    auto written = render_and_stub(config);
    ASSERT_TRUE(written) << written.error();

    std::filesystem::create_directories(world.home().root() / "work");
    auto codex =
        testkit::run_codex(world.home(), {"exec", "--skip-git-repo-check", "say hello"}, world.home().root() / "work");
    ASSERT_TRUE(codex) << codex.error();
    EXPECT_TRUE(codex->success()) << codex->err;
    auto requests = gateway.requests_to("/v1/responses");
    ASSERT_FALSE(requests.empty()) << codex->err;
    EXPECT_EQ(requests[0].header("authorization"), "Bearer gw-secret-7");
    EXPECT_EQ(requests[0].header("x-openai-actor-authorization"), "quarn");
    EXPECT_EQ(json::parse(requests[0].body).value().value("model", ""), "gpt-6-sol");
}

TEST(RenderPeer, StubIsALoginUntilTheRevert) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::CodexWorld world;
    testkit::FakeGateway gateway;
    ASSERT_TRUE(render_and_stub(gateway_config(gateway)));

    auto status = testkit::run_codex(world.home(), {"login", "status"}, world.home().root());
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->success()) << output_of(status);
    EXPECT_THAT(output_of(status), HasSubstr("API key"));

    ASSERT_TRUE(codex_config::revert_to_native());
    auto after = testkit::run_codex(world.home(), {"login", "status"}, world.home().root());
    ASSERT_TRUE(after) << after.error();
    EXPECT_FALSE(after->success()) << output_of(after);
    EXPECT_THAT(output_of(after), Not(HasSubstr("API key")));
}

TEST(RenderPeer, AutomationToolIsAServerOnlyWhenItExists) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::CodexWorld world;
    testkit::FakeGateway gateway;
    auto config = gateway_config(gateway);

    // This test binary has no tool beside it.
    ASSERT_TRUE(render_and_stub(config));
    auto without = testkit::run_codex(world.home(), {"mcp", "list"}, world.home().root());
    ASSERT_TRUE(without) << without.error();
    EXPECT_THAT(output_of(without), Not(HasSubstr("quarn-automation")));

    const auto tool = world.home().root() / "app dir" / "quarn-automation";
    auto path = world.home().codex_home() / "config.toml";
    std::string text =
        codex_config::render_codex_config({.old_text = testkit::read_file(path),
                                           .default_model = "gpt-5.5",
                                           .catalog_path = world.home().codex_home() / codex_config::catalog_file_name,
                                           .automation_tool = tool},
                                          config, account::PolicyEnforce{});
    testkit::write_file(path, text);
    auto with = testkit::run_codex(world.home(), {"mcp", "list", "--json"}, world.home().root());
    ASSERT_TRUE(with) << with.error();
    ASSERT_TRUE(with->success()) << output_of(with);
    auto servers = json::parse(with->out);
    ASSERT_TRUE(servers) << with->out;
    bool found = false;
    for (const auto& server : *servers) {
        if (server.value("name", "") != "quarn-automation") continue;
        found = true;
        EXPECT_EQ(server["transport"].value("command", ""), tool.string()) << server.dump();
        EXPECT_EQ(server["transport"].value("args", json::Map::array()), json::Map::array({"mcp"})) << server.dump();
    }
    EXPECT_TRUE(found) << with->out;
}

// Every file of the corpus, taken over with a policy that denies a server and sets the effort: Codex
// loads what was rendered and sends its model call to the gateway with the managed token.
class RenderPeerCorpus : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RenderPeerCorpus, CodexLoadsTheRenderedFileAndCallsTheGateway) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::FakeGateway gateway;
    gateway.on("POST", "/v1/responses", [](const testkit::RecordedRequest&) {
        auto reply = testkit::Reply::text(completed_reply());
        reply.content_type = "text/event-stream";
        return reply;
    });
    auto config = gateway_config(gateway);
    account::PolicyEnforce policy;
    policy.reasoning_effort = "high";
    policy.mcp_deny = {"asana"};
    {
        const auto& file = testkit::config_corpus().at(GetParam());
        SCOPED_TRACE(file.name);
        testkit::CodexWorld world;
        if (file.text) testkit::write_file(world.home().codex_home() / "config.toml", *file.text);
        auto catalog = codex_config::write_catalog(config.models, config.supported_reasoning_levels);
        ASSERT_TRUE(catalog) << catalog.error();
        auto written = codex_config::write_codex_config(config, "gpt-6-sol", catalog->path, std::nullopt, policy,
                                                        std::nullopt);
        ASSERT_TRUE(written) << written.error();
        ASSERT_TRUE(codex_config::write_auth_stub());

        std::size_t before = gateway.requests_to("/v1/responses").size();
        std::filesystem::create_directories(world.home().root() / "work");
        auto codex = testkit::run_codex(world.home(), {"exec", "--skip-git-repo-check", "say hello"},
                                        world.home().root() / "work");
        ASSERT_TRUE(codex) << codex.error();
        EXPECT_TRUE(codex->success()) << codex->err << "\n" << testkit::read_file(*written);
        auto requests = gateway.requests_to("/v1/responses");
        ASSERT_GT(requests.size(), before) << codex->err;
        EXPECT_EQ(requests.back().header("authorization"), "Bearer gw-secret-7");
        // The model of the top block: the user's own while the gateway offers it, else the default.
        auto rendered = codex_config::parse_toml(testkit::read_file(*written));
        ASSERT_TRUE(rendered);
        EXPECT_EQ(json::parse(requests.back().body).value().value("model", ""),
                  (*rendered)["model"].value_or(std::string()));
    }
}

INSTANTIATE_TEST_SUITE_P(EachFile, RenderPeerCorpus, ::testing::Range<std::size_t>(0, testkit::config_corpus().size()));
