// codex_sessions.hpp — session files written by the pinned Codex CLI itself, for the tests that read
// them. A FakeGateway plays the model provider's Responses API from a script of turns, and the temp
// Codex home points Codex at it; nothing is hand-made that Codex can write.
// Call enter_private_network() first: Codex then reaches nothing but the gateway.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/process.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"

namespace quarn::testkit {

// How the fake model answers one request. Responses are numbered "resp_1", "resp_2", … in request order;
// response n reports 10n input tokens, n output tokens and 11n in total.
struct ModelTurn {
    enum class Kind {
        answer,        // an assistant message
        tool_call,     // an exec_command call of `text`
        http_error,    // `status` with an error body of `text`
        quota_failed,  // response.failed, insufficient_quota
        cut,           // the stream ends before response.completed
        stall,         // the stream stops after response.created and stays open
    };
    Kind kind = Kind::answer;
    std::string text{};
    int status = 0;
    std::string request_id{};  // sent as x-request-id, which Codex quotes in its error texts

    static ModelTurn answer(std::string text) { return {Kind::answer, std::move(text)}; }
    static ModelTurn tool_call(std::string command) { return {Kind::tool_call, std::move(command)}; }
    static ModelTurn http_error(int status, std::string message, std::string request_id) {
        return {Kind::http_error, std::move(message), status, std::move(request_id)};
    }
    static ModelTurn quota_failed() { return {Kind::quota_failed}; }
    static ModelTurn cut() { return {Kind::cut}; }
    static ModelTurn stall() { return {Kind::stall}; }
};

class CodexSessionKit {
public:
    // Ends every config.toml the kit writes: without it Codex waits seconds at exit to send analytics
    // that cannot leave the private network.
    static constexpr std::string_view quiet_settings = "\n[analytics]\nenabled = false\n";

    // Writes config.toml: model "test-model" on a provider named `provider` served by the gateway,
    // with one retry for requests and streams so that a give-up comes quickly.
    explicit CodexSessionKit(TempHome& home, std::string provider = "fake");

    // The turns the next requests get, in order; the last one keeps answering.
    void script(std::vector<ModelTurn> turns);

    // `codex exec --skip-git-repo-check <args…>` in the work folder, to its end.
    [[nodiscard]] Result<process::Output> exec(std::vector<std::string> args);
    // `codex exec resume --skip-git-repo-check <args…>`.
    [[nodiscard]] Result<process::Output> resume(std::vector<std::string> args);

    // Session files below the Codex home's sessions folder, sorted by name.
    std::vector<std::filesystem::path> session_files() const;
    // The id Codex gave a session (its file's session record).
    static std::string session_id(const std::filesystem::path& file);

    // Model requests so far, with the kind Codex gave each ("turn", "compaction", …).
    std::vector<RecordedRequest> model_requests() const;
    static std::string request_kind(const RecordedRequest& request);

    FakeGateway& gateway() { return m_gateway; }
    std::string base_url() const { return m_gateway.origin() + "/v1"; }
    const std::filesystem::path& work_folder() const { return m_work; }
    TempHome& home() { return m_home; }

private:
    Reply answer(const RecordedRequest& request);

    TempHome& m_home;
    std::filesystem::path m_work;
    mutable std::mutex m_mutex;
    std::vector<ModelTurn> m_turns;
    std::size_t m_next_turn = 0;
    int m_responses = 0;
    // Last, so that its server threads end before the script they read goes away.
    FakeGateway m_gateway;
};

}  // namespace quarn::testkit
