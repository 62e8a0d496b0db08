// tool_process.hpp — the built quarn-automation as a live child, for the MCP tests that must talk to
// the server while it runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/live_process.hpp"

namespace quarn::automation::testing {

// The binary under test, from the build; the environment that freezes its clock (libfaketime).
std::string tool_binary();
// The clock stands still at `unix_seconds`, whatever the zone.
std::vector<std::pair<std::string, std::string>> frozen_clock_env(std::int64_t unix_seconds);

// The tool under test as a live child, through `launcher` (a command that runs the rest of its
// arguments, such as prlimit) when one is given.
class ToolProcess : public testkit::LiveProcess {
public:
    ToolProcess(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env,
                std::vector<std::string> launcher = {});
};

}  // namespace quarn::automation::testing
