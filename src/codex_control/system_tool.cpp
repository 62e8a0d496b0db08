/*
 * Runs a tool under a time limit and hands back either its whole output or just the trimmed text
 * of a successful run.
 */
#include "codex_control/system_tool.hpp"

#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::codex_control {

std::optional<process::Output> run_tool(std::vector<std::string> argv, std::optional<std::chrono::milliseconds> limit) {
    auto out = process::run({.argv = std::move(argv), .timeout = limit});
    if (!out) return std::nullopt;
    return std::move(*out);
}

std::optional<std::string> trimmed_answer(std::vector<std::string> argv) {
    auto out = run_tool(std::move(argv));
    // run_tool also returns the output of a tool that started and then failed, so success has to
    // be checked separately here.
    if (!out || !out->success()) return std::nullopt;
    std::string text = utf8::repair(out->out);
    std::string trimmed(unicode::trim(text));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace quarn::codex_control
