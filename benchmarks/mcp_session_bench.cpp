// Sequential list_automations calls over one `quarn-automation mcp` session against 1,000 stored
// automations: each call waits for its answer before the next is sent.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "automation/record.hpp"

extern char** environ;

namespace {

using quarn::automation::Automation;

struct Session {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    std::string pending;

    bool send(const std::string& line) {
        std::string_view rest = line;
        while (!rest.empty()) {
            ssize_t wrote = ::write(in, rest.data(), rest.size());
            if (wrote <= 0) return false;
            rest.remove_prefix(static_cast<std::size_t>(wrote));
        }
        return true;
    }
    bool read_line(std::string& line) {
        char chunk[65536];
        for (;;) {
            if (auto end = pending.find('\n'); end != std::string::npos) {
                line.assign(pending, 0, end);
                pending.erase(0, end + 1);
                return true;
            }
            ssize_t got = ::read(out, chunk, sizeof chunk);
            if (got <= 0) return false;
            pending.append(chunk, static_cast<std::size_t>(got));
        }
    }
};

Session start(const std::string& codex_home) {
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    ::setenv("CODEX_HOME", codex_home.c_str(), 1);
    std::string binary = QUARN_AUTOMATION_BINARY;
    char mcp[] = "mcp";
    char* argv[] = {binary.data(), mcp, nullptr};
    Session session;
    if (::posix_spawn(&session.pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) session.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    session.in = to_child[1];
    session.out = from_child[0];
    return session;
}

void BM_ListOverOneSession(benchmark::State& state) {
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("quarn-mcp-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "sqlite");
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
            state.SkipWithError("could not fill the table");
            return;
        }
    }
    Session session = start(home.string());
    std::string answer;
    if (session.pid < 0 ||
        !session.send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})"
                      "\n") ||
        !session.read_line(answer)) {
        state.SkipWithError("the server did not start");
        return;
    }
    const std::string call =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_automations","arguments":{}}})"
        "\n";
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            if (!session.send(call) || !session.read_line(answer)) {
                state.SkipWithError("the session ended");
                break;
            }
        }
        if (answer.find("共 1000 个定时任务") == std::string::npos) state.SkipWithError("unexpected answer");
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    ::close(session.in);
    ::waitpid(session.pid, nullptr, 0);
    ::close(session.out);
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_ListOverOneSession)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
