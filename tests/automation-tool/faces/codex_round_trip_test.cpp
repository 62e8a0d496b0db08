// The pinned Codex CLI starts `quarn-automation mcp` from config.toml and calls a tool the fake model
// asks for. Runs in a private network namespace with only loopback, so nothing leaves the machine.
#include <gmock/gmock.h>

#include <filesystem>

#include "automation/store_paths.hpp"
#include "faces/tool_process.hpp"
#include "platform/base/json.hpp"
#include "platform/process.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

namespace quarn::automation::testing {
namespace {

// The namespace and name under which Codex offers our create_automation tool.
std::optional<std::pair<std::string, std::string>> offered_create_tool(const json::Map& request) {
    // Tools may be listed in two shapes: inside a "namespace" entry, where the inner name must
    // match exactly, or flat, where a prefix before the name is allowed. A request without "tools"
    // falls through to nullopt.
    for (const auto& tool : request.value("tools", json::Map::array())) {
        if (tool.value("type", "") == "namespace") {
            for (const auto& inner : tool.value("tools", json::Map::array()))
                if (inner.value("name", "") == "create_automation")
                    return std::pair{tool.value("name", ""), inner.value("name", "")};
        } else if (tool.value("name", "").ends_with("create_automation")) {
            // The empty first half marks a flat tool, and the caller then leaves "namespace" out
            // of its call.
            return std::pair{std::string(), tool.value("name", "")};
        }
    }
    return std::nullopt;
}

TEST(CodexRoundTrip, CodexCallsTheToolAndCarriesItsAnswer) {
    ASSERT_TRUE(std::filesystem::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    // This comes before the gateway is built because a socket stays in the network namespace it
    // was opened in; Codex must find the gateway on the loopback of the private one.
    ASSERT_TRUE(testkit::enter_private_network());

    testkit::TempHome home;
    testkit::FakeGateway gateway;
    int calls = 0;
    std::string refusal;
    // Plays the model. The first request is answered with a call to the offered tool and later
    // ones with a closing message, so Codex runs the tool once and sends its result in the second
    // request.
    gateway.on("POST", "/v1/responses", [&](const testkit::RecordedRequest& request) {
        auto body = json::parse(request.body);
        std::string id = "resp_" + std::to_string(++calls);
        std::vector<json::Record> events{
            testkit::sse_event(R"({"type":"response.created","response":{"id":")" + id + "\"}}")};
        // A body that does not parse counts as offering no tool and ends in the refusal branch.
        auto tool = body ? offered_create_tool(*body) : std::nullopt;
        if (calls == 1 && tool) {
            json::Record call = json::Record::object();
            call["type"] = "function_call";
            call["name"] = tool->second;
            if (!tool->first.empty()) call["namespace"] = tool->first;
            call["arguments"] =
                R"({"name":"Standup","prompt":"Sum up","rrule":"FREQ=DAILY;BYHOUR=9;BYMINUTE=0","project_id":"/w/shop"})";
            // This id ties the call to its answer; the search through the second request looks for
            // the same "call_1".
            call["call_id"] = "call_1";
            json::Record done = json::Record::object();
            done["type"] = "response.output_item.done";
            done["item"] = std::move(call);
            events.push_back(std::move(done));
        } else {
            // The reason is kept for a check after Codex has ended, and the reply is still a
            // complete one, so Codex can finish instead of waiting on a broken stream.
            if (calls == 1) refusal = "the first request offered no create_automation tool";
            events.push_back(testkit::sse_event(
                R"({"type":"response.output_item.done","item":{"type":"message","role":"assistant","id":"m1","content":[{"type":"output_text","text":"done"}]}})"));
        }
        events.push_back(testkit::sse_event(
            R"({"type":"response.completed","response":{"id":")" + id +
            R"(","usage":{"input_tokens":1,"input_tokens_details":null,"output_tokens":1,"output_tokens_details":null,"total_tokens":2}}})"));
        testkit::Reply reply = testkit::Reply::text(testkit::sse(events));
        reply.content_type = "text/event-stream";
        return reply;
    });

    // The base URL ends in "/v1" and Codex adds "/responses", which gives the path the handler is
    // registered for. The server entry starts the built tool with the single argument "mcp".
    testkit::write_file(home.codex_home() / "config.toml",
                        "model = \"test-model\"\nmodel_provider = \"fake\"\n\n[model_providers.fake]\nname = \"fake\"\n"
                        "base_url = \"" +
                            gateway.origin() +
                            "/v1\"\nwire_api = \"responses\"\n\n"
                            "[mcp_servers.quarn-automation]\ncommand = \"" +
                            tool_binary() +
                            "\"\nargs = [\"mcp\"]\n"
                            // exec never asks, and our tools say they are destructive: approve them up front.
                            "default_tools_approval_mode = \"approve\"\n");
    std::filesystem::create_directories(home.root() / "work");
    home.env().set("TZ", "UTC");
    auto codex =
        testkit::run_codex(home, {"exec", "--skip-git-repo-check", "make a daily standup"}, home.root() / "work");
    ASSERT_TRUE(codex.has_value()) << codex.error();
    EXPECT_TRUE(codex->success()) << codex->err;
    EXPECT_EQ(refusal, "");

    // Two requests are the least that proves the round trip: one that receives the call and one
    // that brings back the tool's output.
    auto requests = gateway.requests_to("/v1/responses");
    ASSERT_GE(requests.size(), 2u) << codex->err;
    auto second = json::parse(requests[1].body);
    ASSERT_TRUE(second.has_value());
    // Stays empty if no item answers "call_1", and the substring checks below then fail.
    std::string carried;
    for (const auto& item : second->value("input", json::Map::array()))
        if (item.value("type", "") == "function_call_output" && item.value("call_id", "") == "call_1")
            carried = item.dump();
    EXPECT_THAT(carried, ::testing::HasSubstr("已创建定时任务「Standup」(id=quarn-"));
    // The check stops before the time because the clock is not frozen here and the first run
    // depends on the day of the test.
    EXPECT_THAT(carried, ::testing::HasSubstr("首次触发 "));
    EXPECT_THAT(carried, ::testing::HasSubstr("注意：Codex 只在启动时加载定时任务，请重启 Codex 使本次改动生效。"));

    // Reads the row with the sqlite3 command line, so the stored result is confirmed apart from
    // what the tool reported.
    auto rows = process::run({.argv = {"sqlite3", "-batch", database_path(home.codex_home().string()),
                                       "SELECT name, project_id, rrule FROM automations"}});
    ASSERT_TRUE(rows && rows->success());
    EXPECT_EQ(rows->out, "Standup|/w/shop|FREQ=DAILY;BYHOUR=9;BYMINUTE=0\n");
}

}  // namespace
}  // namespace quarn::automation::testing
