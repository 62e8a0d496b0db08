// `quarn-automation mcp` beside the MCP SDK's own Node server (tests/peers) answering a constant text
// of the same size: list_automations over one session against 1,000 stored automations, each call
// waiting for its answer, and a process start up to the answer to "initialize".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "automation/record.hpp"
#include "platform/base/json.hpp"

extern char** environ;

namespace {

using quarn::automation::Automation;
namespace fs = std::filesystem;

const std::string initialize_line =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
    R"("clientInfo":{"name":"bench","version":"1"}}})"
    "\n";
const std::string list_line =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_automations","arguments":{}}})"
    "\n";

class Session {
public:
    explicit Session(std::vector<std::string> argv) {
        int to_child[2], from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        if (::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        m_in = to_child[1];
        m_out = from_child[0];
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (m_in >= 0) ::close(m_in);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
        if (m_out >= 0) ::close(m_out);
    }

    bool started() const { return m_pid > 0; }

    // Sends one line and reads the answer's line.
    bool ask(const std::string& line, std::string& answer) {
        std::string_view rest = line;
        while (!rest.empty()) {
            ssize_t wrote = ::write(m_in, rest.data(), rest.size());
            if (wrote <= 0) return false;
            rest.remove_prefix(static_cast<std::size_t>(wrote));
        }
        char chunk[65536];
        for (;;) {
            if (auto end = m_pending.find('\n'); end != std::string::npos) {
                answer.assign(m_pending, 0, end);
                m_pending.erase(0, end + 1);
                return true;
            }
            ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0) return false;
            m_pending.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};

// A Codex home holding 1,000 automations, and the text the tool lists them with, which the Node
// server answers with; made once per run.
struct Fixture {
    fs::path home;
    fs::path text_file;
    std::string error;

    Fixture() : home(fs::temp_directory_path() / ("quarn-mcp-bench-" + std::to_string(getpid()))) {
        fs::create_directories(home / "sqlite");
        for (int i = 0; i < 1000; ++i) {
            Automation a{.ID = "bench-" + std::to_string(i),
                         .Name = "Automation " + std::to_string(i),
                         .Prompt = "p",
                         .Status = "ACTIVE",
                         .RRule = "FREQ=DAILY;BYHOUR=9;BYMINUTE=0",
                         .TargetType = "project",
                         .ProjectID = "/w",
                         .Cwds = {"/w"},
                         .NextRunAtMs = 1772442000000 + i * 60000,
                         .CreatedAtMs = 1772439330000,
                         .UpdatedAtMs = 1772439330000};
            if (!a.WriteSQLite((home / "sqlite" / "codex-dev.db").string())) {
                error = "could not fill the table";
                return;
            }
        }
        ::setenv("CODEX_HOME", home.c_str(), 1);
        Session tool({QUARN_AUTOMATION_BINARY, "mcp"});
        std::string answer;
        if (!tool.started() || !tool.ask(list_line, answer)) {
            error = "the tool did not answer";
            return;
        }
        auto message = quarn::json::parse(answer);
        if (!message || !(*message)["result"]["content"][0]["text"].is_string()) {
            error = "unexpected answer";
            return;
        }
        text_file = home / "list.txt";
        std::ofstream(text_file) << (*message)["result"]["content"][0]["text"].get<std::string>();
    }
    ~Fixture() { fs::remove_all(home); }
};

const Fixture& fixture() {
    static const Fixture made;
    return made;
}

enum class Server { quarn, node_sdk };

std::vector<std::string> server_argv(Server server) {
    if (server == Server::quarn) return {QUARN_AUTOMATION_BINARY, "mcp"};
    return {QUARN_NODE_BINARY, QUARN_PEERS_DIR "/constant_text_server.mjs", fixture().text_file.string()};
}

void BM_ListOverOneSession(benchmark::State& state, Server server) {
    if (!fixture().error.empty()) return state.SkipWithError(fixture().error.c_str());
    Session session(server_argv(server));
    std::string answer;
    if (!session.started() || !session.ask(initialize_line, answer)) return state.SkipWithError("no session");
    // Warm both servers (Node's compiler, the tool's caches) before timing.
    for (int i = 0; i < 100; ++i)
        if (!session.ask(list_line, answer)) return state.SkipWithError("the session ended");
    for (auto _ : state) {
        if (!session.ask(list_line, answer)) return state.SkipWithError("the session ended");
    }
    if (answer.find(R"(共 1000 个定时任务：\n)") == std::string::npos) state.SkipWithError("unexpected answer");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK_CAPTURE(BM_ListOverOneSession, quarn, Server::quarn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ListOverOneSession, node_sdk, Server::node_sdk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartAndInitialize(benchmark::State& state, Server server) {
    if (!fixture().error.empty()) return state.SkipWithError(fixture().error.c_str());
    std::string answer;
    for (auto _ : state) {
        Session session(server_argv(server));
        if (!session.started() || !session.ask(initialize_line, answer)) return state.SkipWithError("no answer");
    }
    if (answer.find(R"("serverInfo")") == std::string::npos) state.SkipWithError("unexpected answer");
}
BENCHMARK_CAPTURE(BM_StartAndInitialize, quarn, Server::quarn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StartAndInitialize, node_sdk, Server::node_sdk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
