// The built quarn-automation mcp, driven line by line over its standard input and output.
#include <gmock/gmock.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "faces/tool_process.hpp"
#include "platform/base/json.hpp"
#include "support/temp_home.hpp"

namespace quarn::automation::testing {
namespace {

using namespace std::chrono_literals;

// Each test starts its own server on a fresh home. Folders a test needs on disk are made before
// the server starts.
class McpServer : public ::testing::Test {
protected:
    std::unique_ptr<ToolProcess> start() {
        // The surplus argument after mcp must not stop the server from starting.
        return std::make_unique<ToolProcess>(std::vector<std::string>{"mcp", "ignored"},
                                             std::vector<std::pair<std::string, std::string>>{
                                                 {"CODEX_HOME", home.codex_home().string()}, {"TZ", "UTC"}});
    }

    // The id and arguments are pasted in as raw JSON, so a string id has to bring its own quotes
    // and arguments may be null. The result already ends in a line feed.
    static std::string call(const std::string& id, const std::string& tool, const std::string& arguments) {
        return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":")" + tool +
               R"(","arguments":)" + arguments + "}}\n";
    }

    // A folder whose removal takes a while, so a delete of that id is a slow call.
    void make_big_folder(const std::string& id) {
        auto dir = home.codex_home() / "automations" / id;
        std::filesystem::create_directories(dir);
        // Each temporary stream creates an empty file and closes it at once. No automation is
        // stored for the folder, so deleting the id removes files and still answers that nothing
        // was found.
        for (int i = 0; i < 5000; ++i) std::ofstream(dir / std::to_string(i));
    }

    testkit::TempHome home;
};

// Each line is sent only after the previous answer was read, so the order is fixed here even
// though tool calls may overtake each other.
TEST_F(McpServer, AnswersEachLineInOrder) {
    auto server = start();
    struct Case {
        const char* name;
        std::string line;
        std::string answer;
    };
    // A known protocol version is echoed, an unknown one gets 2025-11-25 and a missing one
    // 2025-03-26. Ids must return in the form they came: 5 and "5" stay different, and
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. When no id can be read from the
    // line, the error carries null.
    const Case cases[] = {
        {"initialize, known version",
         R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
         R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"quarn-automation","version":"0.2.0"}}})"},
        {"initialize, unknown version",
         R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})",
         R"({"jsonrpc":"2.0","id":2,"result":{"protocolVersion":"2025-11-25","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"quarn-automation","version":"0.2.0"}}})"},
        {"initialize, no version", R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{}})",
         R"({"jsonrpc":"2.0","id":3,"result":{"protocolVersion":"2025-03-26","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"quarn-automation","version":"0.2.0"}}})"},
        {"initialize, 2025-06-18",
         R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
         R"({"jsonrpc":"2.0","id":4,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"quarn-automation","version":"0.2.0"}}})"},
        {"string id", R"({"jsonrpc":"2.0","id":"a-1","method":"ping"})", R"({"jsonrpc":"2.0","id":"a-1","result":{}})"},
        {"negative id", R"({"jsonrpc":"2.0","id":-7,"method":"ping"})", R"({"jsonrpc":"2.0","id":-7,"result":{}})"},
        {"large id", R"({"jsonrpc":"2.0","id":9007199254740993,"method":"ping"})",
         R"({"jsonrpc":"2.0","id":9007199254740993,"result":{}})"},
        {"fraction id", R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", R"({"jsonrpc":"2.0","id":1.5,"result":{}})"},
        {"numeric-looking string id", R"({"jsonrpc":"2.0","id":"5","method":"ping"})",
         R"({"jsonrpc":"2.0","id":"5","result":{}})"},
        {"blank line", "", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {"not JSON", "{oops", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {"not an object", "[1,2]",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Failed to parse message"}})"},
        {"wrong version", R"({"jsonrpc":"1.0","id":8,"method":"ping"})",
         R"({"jsonrpc":"2.0","id":8,"error":{"code":-32600,"message":"Invalid JSON-RPC version"}})"},
        {"unknown method", R"({"jsonrpc":"2.0","id":9,"method":"frobnicate"})",
         R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"Method frobnicate not found"}})"},
        {"capability not offered", R"({"jsonrpc":"2.0","id":10,"method":"resources/list"})",
         R"({"jsonrpc":"2.0","id":10,"error":{"code":-32601,"message":"resources not supported"}})"},
        {"unknown tool", call("11", "nope", "{}").substr(0, call("11", "nope", "{}").size() - 1),
         R"({"jsonrpc":"2.0","id":11,"error":{"code":-32602,"message":"tool 'nope' not found: tool not found"}})"},
        {"line ending CR LF", "{\"jsonrpc\":\"2.0\",\"id\":12,\"method\":\"ping\"}\r",
         R"({"jsonrpc":"2.0","id":12,"result":{}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line feed is added here, which is why the unknown tool case cuts off the one from
        // call(). A second feed would make a blank line, and its parse error would shift every
        // later answer by one.
        server->send(c.line + "\n");
        EXPECT_EQ(server->read_line(), c.answer);
    }

    // Notifications and the client's own responses get no answer: the next line answered is the ping.
    server->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                 "\n");
    // An explicit null id counts as no id, so even a ping sent this way stays unanswered.
    server->send(R"({"jsonrpc":"2.0","id":null,"method":"ping"})"
                 "\n");
    server->send(R"({"jsonrpc":"2.0","id":"s1","result":{}})"
                 "\n");
    server->send(R"({"jsonrpc":"2.0","id":13,"method":"ping"})"
                 "\n");
    // An answer to any of the three lines before would be read here in place of this one.
    EXPECT_EQ(server->read_line(), R"({"jsonrpc":"2.0","id":13,"result":{}})");

    server->close_input();
    // End of input is a normal stop with exit code 0; a stop signal gives 1.
    EXPECT_EQ(server->wait(), 0);
    EXPECT_EQ(server->error_output(), "");
}

TEST_F(McpServer, ListsTheCatalogue) {
    auto server = start();
    server->send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
                 "\n");
    std::string expected = testkit::read_file(QUARN_FIXTURES_DIR "/tools_list.json");
    expected.pop_back();  // its line feed
    // The whole line is compared as text, so the order of keys and tools in the fixture counts
    // too.
    EXPECT_EQ(server->read_line(), R"({"jsonrpc":"2.0","id":1,"result":)" + expected + "}");
}

TEST_F(McpServer, ToolCallsAnswerWithOneTextAndTheErrorFlag) {
    auto server = start();
    server->send(call("1", "create_automation",
                      R"({"id":"x1","name":"N","prompt":"P","rrule":"FREQ=DAILY;BYHOUR=9;BYMINUTE=0","cwds":["/w"]})"));
    // If no line comes, the empty string fails the matchers below, where reading an empty optional
    // would be undefined.
    std::string created = server->read_line().value_or("");
    // The first run depends on the real clock, so only the text on both sides of it is checked.
    // The end also shows that a success has no isError.
    EXPECT_THAT(
        created,
        ::testing::StartsWith(
            R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"已创建定时任务「N」(id=x1)，首次触发 )"));
    EXPECT_THAT(created,
                ::testing::EndsWith(
                    R"(（本地时间）。\n注意：Codex 只在启动时加载定时任务，请重启 Codex 使本次改动生效。"}]}})"));
    // Null arguments reach the tool and are refused there: the answer is a result with isError,
    // not a JSON-RPC error.
    server->send(call("2", "create_automation", "null"));
    EXPECT_EQ(
        server->read_line(),
        R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"name, prompt and rrule are required"}],"isError":true}})");
    // The string id must come back with its quotes, and an absent automation is a plain answer
    // without isError.
    server->send(call("\"3\"", "delete_automation", R"({"id":"absent"})"));
    EXPECT_EQ(
        server->read_line(),
        R"({"jsonrpc":"2.0","id":"3","result":{"content":[{"type":"text","text":"未找到 id=absent 的定时任务（可能已删除）。"}]}})");
}

TEST_F(McpServer, ConcurrentCallsAnswerInTheOrderTheyFinish) {
    // The folders have to be in place before the deletes are sent, or those would finish at once
    // and nothing could be overtaken.
    for (int i = 0; i < 4; ++i) make_big_folder("big" + std::to_string(i));
    auto server = start();
    for (int i = 0; i < 4; ++i)
        server->send(call(std::to_string(i), "delete_automation", R"({"id":"big)" + std::to_string(i) + R"("})"));
    // Without an id this call is refused before any work on the store, so it is quick however busy
    // the disk is.
    server->send(call("\"fast\"", "update_automation", "{}"));

    // The quick call overtakes the four slow deletes that run beside it.
    EXPECT_EQ(
        server->read_line(),
        R"({"jsonrpc":"2.0","id":"fast","result":{"content":[{"type":"text","text":"id is required"}],"isError":true}})");
    // The four deletes may finish in any order, so their ids are gathered in a set and compared at
    // the end.
    std::set<std::string> answered;
    for (int i = 0; i < 4; ++i) {
        auto line = server->read_line(60s);
        ASSERT_TRUE(line.has_value());
        auto message = json::parse(*line);
        ASSERT_TRUE(message.has_value()) << *line;
        // The dump gives the id as JSON text, so the number 0 is kept as "0".
        answered.insert((*message)["id"].dump());
        EXPECT_THAT((*message)["result"]["content"][0]["text"].get<std::string>(), ::testing::StartsWith("未找到"));
    }
    EXPECT_EQ(answered, (std::set<std::string>{"0", "1", "2", "3"}));
}

TEST_F(McpServer, EndOfInputFinishesQueuedCallsAndDropsAnUnterminatedLine) {
    auto server = start();
    std::string input;
    // Reads only: concurrent writers would meet SQLite's lock, which the store does not wait for.
    for (int i = 0; i < 30; ++i) input += call(std::to_string(i), "list_automations", "{}");
    input += R"({"jsonrpc":"2.0","id":99,"method":"ping"})";  // no line feed: never answered
    server->send(input);
    // Closing straight after the send leaves calls still waiting when the input ends; each must be
    // answered before the server exits.
    server->close_input();

    std::set<std::string> answered;
    // Runs until the server closes its output, so an unexpected answer to request 99 would be
    // collected as well.
    while (auto line = server->read_line(60s)) {
        auto message = json::parse(*line);
        ASSERT_TRUE(message.has_value()) << *line;
        EXPECT_FALSE(message->contains("error")) << *line;
        EXPECT_FALSE((*message)["result"].contains("isError")) << *line;
        answered.insert((*message)["id"].dump());
    }
    // The ids 0 to 29 are all different, so 30 entries mean that no call was lost.
    EXPECT_EQ(answered.size(), 30u);
    EXPECT_FALSE(answered.contains("99"));
    EXPECT_EQ(server->wait(), 0);
    EXPECT_EQ(server->error_output(), "");
}

TEST_F(McpServer, StopSignalEndsABlockedReadWithContextCanceled) {
    // A server ends with its signal, so each signal needs a new one.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        auto server = start();
        server->send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                     "\n");
        // The answer proves that the server is up and serving; a signal sent earlier could arrive
        // while it is still starting.
        ASSERT_EQ(server->read_line(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
        server->signal(signal);  // the reader now waits for input that never comes
        // Although no call was running, a stop by signal exits with 1, unlike the end of input.
        EXPECT_EQ(server->wait(), 1);
        EXPECT_EQ(server->error_output(), "quarn-automation mcp: context canceled\n");
    }
}

TEST_F(McpServer, StopSignalLetsARunningCallFinish) {
    make_big_folder("big");
    auto server = start();
    server->send(call("1", "delete_automation", R"({"id":"big"})"));
    // A call still queued may be dropped, so signal only once a worker has begun deleting.
    auto folder = home.codex_home() / "automations" / "big";
    // True once the first file is gone, with fewer than the 5000 entries left. An error counts
    // too, since the folder may already have been removed entirely between two looks.
    auto started = [&] {
        std::error_code error;
        auto entries = std::filesystem::directory_iterator(folder, error);
        return error || std::distance(entries, std::filesystem::directory_iterator()) < 5000;
    };
    // The loop has no step of its own: it looks again every millisecond, and the deadline keeps a
    // server that never takes the call from hanging the test.
    for (auto deadline = std::chrono::steady_clock::now() + 60s; !started();) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no worker took the call";
        std::this_thread::sleep_for(1ms);
    }
    server->signal(SIGTERM);
    // The signal came while the delete was running, so this answer shows that the call was carried
    // through to its end.
    auto line = server->read_line(60s);
    EXPECT_THAT(line.value_or(""), ::testing::HasSubstr(R"("id":1)"));
    // Finishing the call does not turn the stop into a normal one: the exit code is still 1.
    EXPECT_EQ(server->wait(60s), 1);
    EXPECT_THAT(server->error_output(), ::testing::EndsWith("quarn-automation mcp: context canceled\n"));
}

}  // namespace
}  // namespace quarn::automation::testing
