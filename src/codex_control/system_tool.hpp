// system_tool.hpp — running a system tool by name and reading its answer (codex_control only).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace quarn::codex_control {

// The quick tools (lookups, the quit and focus scripts, `open`) answer in well under a second; a hung
// one must not hold the main thread or the poller for good, so it is ended and counts as failed.
inline constexpr std::chrono::milliseconds tool_time_limit{15000};
// `open` waits until the app it starts is running, and the first start of a downloaded app waits for
// the system's check of its signature, which takes minutes for an app of Codex's size.
inline constexpr std::chrono::milliseconds open_time_limit{300000};

// The tool's output; none when it could not be started.
std::optional<process::Output> run_tool(std::vector<std::string> argv,
                                        std::optional<std::chrono::milliseconds> limit = tool_time_limit);

// Standard output with invalid UTF-8 replaced and white space trimmed, when the tool started, exited
// 0 in time and printed something; none otherwise.
std::optional<std::string> trimmed_answer(std::vector<std::string> argv);

}  // namespace quarn::codex_control
