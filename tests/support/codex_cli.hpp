// codex_cli.hpp — the pinned Codex CLI (tests/peers, installed by scripts/setup) as a test peer: its
// binary, a network of its own, runs with a temp home, the app server over stdio, and the Responses
// event stream a fake model provider answers with.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/process.hpp"
#include "support/live_process.hpp"
#include "support/temp_home.hpp"

namespace quarn::testkit {

// The native binary of the pinned package.
std::filesystem::path codex_binary();

// Moves this process into a fresh network namespace with only loopback up, so Codex reaches nothing
// but the fakes of the test. Each test runs in a process of its own, so this lasts for one test.
::testing::AssertionResult enter_private_network();

// HOME and CODEX_HOME of the temp home, set for the child whatever this process has.
std::vector<std::pair<std::string, std::string>> codex_env(const TempHome& home);

// Runs the CLI to its end with `args`, empty input and the temp home.
[[nodiscard]] Result<process::Output> run_codex(const TempHome& home, std::vector<std::string> args,
                                                const std::filesystem::path& cwd,
                                                std::chrono::seconds timeout = std::chrono::seconds(90));

// `codex app-server` on stdio, initialised; one JSON-RPC request at a time.
class CodexAppServer {
public:
    explicit CodexAppServer(const TempHome& home);
    // The request's result, or its error (or the reason no answer came) as text.
    [[nodiscard]] Result<json::Map> request(std::string_view method, json::Map params);
    std::string error_output() const { return m_process.error_output(); }

private:
    LiveProcess m_process;
    int m_next_id = 1;
};

// One event of a Responses stream, from its JSON text; its "type" names the SSE event.
json::Record sse_event(std::string_view json_text);
// The events as a text/event-stream body.
std::string sse(const std::vector<json::Record>& events);

}  // namespace quarn::testkit
