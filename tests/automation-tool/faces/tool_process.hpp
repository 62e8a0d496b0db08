// tool_process.hpp — the built quarn-automation as a live child: lines in, lines out, signals, exit.
// For the MCP tests that must talk to the server while it runs (process::run only feeds input whole).
// Standard error goes to a file so a chatty child never blocks on a full pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_home.hpp"

namespace quarn::automation::testing {

// The binary under test, from the build; the environment that freezes its clock (libfaketime).
std::string tool_binary();
// The clock stands still at `unix_seconds`, whatever the zone.
std::vector<std::pair<std::string, std::string>> frozen_clock_env(std::int64_t unix_seconds);

class ToolProcess {
public:
    // Starts the tool with `args` and this process's environment plus `env`, through `launcher` (a
    // command that runs the rest of its arguments, such as prlimit) when one is given.
    ToolProcess(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env,
                std::vector<std::string> launcher = {});
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    void send(std::string_view bytes);
    void close_input();
    // The next line of standard output without its line feed; none when the time-out passes or the
    // output ends first.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Whether nothing more arrives on standard output within `quiet` (true also when it has ended).
    bool output_stays_silent(std::chrono::milliseconds quiet);
    void signal(int number);
    // The exit status; none when the child died of a signal or did not end within the time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::string error_output() const;

private:
    bool fill(std::chrono::milliseconds timeout);
    testkit::TempDir m_dir;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
    bool m_out_ended = false;
    bool m_reaped = false;
};

}  // namespace quarn::automation::testing
