// The pinned Codex CLI reads AGENTS.md from the Codex home: after our block was set and the cloud's
// user text synced in, both reach the model gateway. Runs in a private network namespace.
#include <gmock/gmock.h>

#include <filesystem>

#include "account/admin_kit.hpp"
#include "codex_config/agents_md.hpp"
#include "codex_config/prefs_sync.hpp"
#include "platform/base/json.hpp"
#include "support/codex_cli.hpp"

using namespace quarn;
using ::testing::HasSubstr;

namespace {

// One complete turn as a Responses event stream: created, a finished assistant message, then
// completed with its usage. The closing event tells the CLI that the turn is over.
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

}  // namespace

TEST(AgentsMdPeer, CodexSendsTheBlockAndTheSyncedUserText) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    // Entered before the fake servers are set up, so that they and the CLI run in the same
    // namespace.
    ASSERT_TRUE(testkit::enter_private_network());

    testkit::AdminWorld w;
    w.sign_in("at-1", "rt-1");
    testkit::FakeGateway gateway;
    gateway.on("POST", "/v1/responses", [](const testkit::RecordedRequest&) {
        auto reply = testkit::Reply::text(completed_reply());
        // The body is a stream of events, so the plain text type has to be replaced for the client
        // to read it as one.
        reply.content_type = "text/event-stream";
        return reply;
    });
    auto home = w.home.codex_home();
    testkit::write_file(home / "AGENTS.md", "Old notes of mine.\n");
    // The record holds the same text as the file, without its last line break, and an earlier time
    // than the cloud's: 2026-01-01 against 2026-02-01. The local text is thus unedited since the
    // last sync and the cloud has a newer one.
    testkit::write_file(home / ".quarn-prefs-sync.json",
                        R"({"agentsMd":"Old notes of mine.","updatedAt":"2026-01-01T00:00:00Z"})");
    w.admin.on("GET", "/api/v1/me/prefs",
               testkit::Reply::json(R"({"prefs":{"agentsMd":"Answer in the voice of a ship's captain."},)"
                                    R"("updatedAt":"2026-02-01T00:00:00Z"})"));

    // Setting the block before the sync makes the sync prove that it replaces the user text and
    // keeps the block.
    ASSERT_TRUE(codex_config::set_agents_md("Always cite the ticket number ORG-4711.").has_value());
    auto synced = codex_config::sync_prefs_blocking(w.admin.origin());
    ASSERT_TRUE(synced.has_value()) << synced.error();
    EXPECT_EQ(*synced, "已从云端同步 AGENTS.md（2026-02-01T00:00:00Z）");

    // The CLI adds /responses to base_url, which gives the /v1/responses route that the gateway
    // answers.
    testkit::write_file(home / "config.toml",
                        "model = \"test-model\"\nmodel_provider = \"fake\"\n\n[model_providers.fake]\nname = \"fake\"\n"
                        "base_url = \"" +
                            gateway.origin() + "/v1\"\nwire_api = \"responses\"\n");
    std::filesystem::create_directories(w.home.root() / "work");
    // The work folder is no git repository, hence the flag, and has no AGENTS.md of its own, so
    // the text can come from the Codex home.
    auto codex = testkit::run_codex(w.home, {"exec", "--skip-git-repo-check", "say hello"}, w.home.root() / "work");
    ASSERT_TRUE(codex.has_value()) << codex.error();
    EXPECT_TRUE(codex->success()) << codex->err;

    auto requests = gateway.requests_to("/v1/responses");
    ASSERT_FALSE(requests.empty()) << codex->err;
    EXPECT_THAT(requests[0].body, HasSubstr("Always cite the ticket number ORG-4711."));
    EXPECT_THAT(requests[0].body, HasSubstr("Answer in the voice of a ship's captain."));
    // The old text must be absent, which shows that the sync replaced it and did not append to it.
    EXPECT_THAT(requests[0].body, ::testing::Not(HasSubstr("Old notes of mine.")));
}
