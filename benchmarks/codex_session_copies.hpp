// codex_session_copies.hpp — 10,000 session files for the benchmarks that read them: copies, under new
// ids, of sessions the pinned Codex CLI wrote against a fake gateway (a plain answer, a tool call with
// its answer, a failed turn), so line sizes and record mix are Codex's own. Made once per process.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/process.hpp"
#include "support/codex_cli.hpp"
#include "support/codex_sessions.hpp"
#include "support/temp_home.hpp"

namespace quarn_bench {

namespace fs = std::filesystem;
using quarn::testkit::ModelTurn;

inline constexpr int session_files = 10000;

inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// An id of the same length as Codex's, different for every copy.
inline std::string copy_id(const std::string& original, int number) {
    std::string suffix = std::to_string(number);
    return original.substr(0, original.size() - suffix.size()) + suffix;
}

class Sessions {
public:
    Sessions() {
        if (!fs::exists(quarn::testkit::codex_binary()) || !quarn::testkit::enter_private_network()) return;
        quarn::testkit::CodexSessionKit kit(m_home);
        kit.script({ModelTurn::answer("a plain answer")});
        if (!ran(kit.exec({"say hi"}))) return;
        kit.script({ModelTurn::tool_call("echo hi"), ModelTurn::answer("命令已运行")});
        if (!ran(kit.exec({"-c", "model_reasoning_effort=\"high\"", "run a command"}))) return;
        kit.script({ModelTurn::http_error(429, "slow down", "req_bench")});
        (void)kit.exec({"say hi"});

        std::vector<std::pair<std::string, std::string>> originals;  // id, text
        for (const auto& file : kit.session_files()) {
            std::ifstream in(file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            originals.emplace_back(quarn::testkit::CodexSessionKit::session_id(file), std::move(text));
        }
        if (originals.empty()) return;
        fs::path sessions = m_home.codex_home() / "sessions";
        fs::remove_all(sessions);
        for (int i = 0; i < session_files; ++i) {
            const auto& [id, text] = originals[static_cast<std::size_t>(i) % originals.size()];
            std::string new_id = copy_id(id, i);
            fs::path folder = sessions / "2026/12" / std::to_string(1 + i % 28);
            fs::create_directories(folder);
            fs::path copy = folder / ("rollout-2026-12-27T03-16-50-" + new_id + ".jsonl");
            std::ofstream(copy, std::ios::binary) << replace_all(text, id, new_id);
            // Written long ago, as a real home's sessions are: none is still being written to.
            fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::hours(24));
            m_bytes += text.size();
        }
        m_ready = true;
    }
    bool ready() const { return m_ready; }
    std::size_t bytes() const { return m_bytes; }
    fs::path root() const { return m_home.codex_home() / "sessions"; }

private:
    static bool ran(const quarn::Result<quarn::process::Output>& run) {
        if (run && run->success()) return true;
        std::cerr << "codex exec: " << (run ? run->err : run.error()) << "\n";
        return false;
    }
    quarn::testkit::TempHome m_home;
    std::size_t m_bytes = 0;
    bool m_ready = false;
};

inline Sessions& sessions() {
    static Sessions made;
    return made;
}

// cat(1) of every session file, its bytes dropped after the first one.
inline void cat_session_files(benchmark::State& state) {
    if (!sessions().ready()) return state.SkipWithError("no Codex sessions (run scripts/setup)");
    for (auto _ : state) {
        auto cat = quarn::process::run(
            {.argv = {"find", sessions().root().string(), "-name", "rollout-*.jsonl", "-exec", "cat", "{}", "+"},
             .max_output = 1});
        if (!cat || !cat->success()) state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sessions().bytes()));
}

}  // namespace quarn_bench
