/*
 * Builds the command line and environment for running the built tool as a child process; the
 * constructor hands both to LiveProcess, which does the rest.
 */
#include "faces/tool_process.hpp"

#include <cstdlib>

namespace quarn::automation::testing {

std::string tool_binary() {
    return QUARN_AUTOMATION_BINARY;
}

std::vector<std::pair<std::string, std::string>> frozen_clock_env(std::int64_t unix_seconds) {
    // ASan insists on coming first among the preloaded libraries; the fake clock does not care.
    std::string asan = getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "";
    // "%s" makes libfaketime read FAKETIME as epoch seconds, which no time zone can shift. The
    // monotonic clock stays real, so timeouts in the child still run out.
    return {
        {"LD_PRELOAD", QUARN_FAKETIME_LIBRARY},
        {"FAKETIME_FMT", "%s"},
        {"FAKETIME", std::to_string(unix_seconds)},
        {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
        {"ASAN_OPTIONS", asan.empty() ? "verify_asan_link_order=0" : asan + ":verify_asan_link_order=0"},
    };
}

namespace {

std::vector<std::string> tool_command(std::vector<std::string> args, std::vector<std::string> launcher) {
    // The binary goes in before the launcher does, giving launcher, binary, arguments.
    args.insert(args.begin(), tool_binary());
    args.insert(args.begin(), launcher.begin(), launcher.end());
    return args;
}

}  // namespace

ToolProcess::ToolProcess(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env,
                         std::vector<std::string> launcher)
    : LiveProcess(tool_command(std::move(args), std::move(launcher)), env) {}

}  // namespace quarn::automation::testing
