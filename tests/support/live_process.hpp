// live_process.hpp — a child program that a test talks to while it runs: lines in, lines out, signals,
// exit. For peers that must answer before their input ends (process::run only feeds input whole).
// Standard error goes to a file so a chatty child never blocks on a full pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_home.hpp"

namespace quarn::testkit {

class LiveProcess {
public:
    // Starts argv[0] (a path) with this process's environment plus `env`; throws when it cannot start.
    LiveProcess(std::vector<std::string> argv, const std::vector<std::pair<std::string, std::string>>& env);
    ~LiveProcess();
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;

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
    TempDir m_dir;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
    bool m_out_ended = false;
    bool m_reaped = false;
};

}  // namespace quarn::testkit
