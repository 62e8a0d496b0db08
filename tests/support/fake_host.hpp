// fake_host.hpp — the Host of unit tests: records broadcasts, queued main-thread tasks and exits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/host.hpp"

namespace quarn::testkit {

class FakeHost : public Host {
public:
    struct Emitted {
        std::string event;
        std::string payload;  // the JSON text as broadcast

        json::Record json() const;  // the payload parsed, key order kept
    };

    Result<void> emit(std::string_view event, std::string payload_json) override;
    void post_to_main(std::function<void()> task) override;
    void exit(int code) override;
    std::vector<std::string> launch_args() const override { return m_args; }
    std::string package_version() const override { return m_version; }

    // Every broadcast so far, oldest first.
    std::vector<Emitted> emitted() const;
    std::vector<Emitted> emitted(std::string_view event) const;
    // Waits until at least `count` broadcasts happened in all; false on time-out.
    bool wait_for_emits(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Waits until `count` emits were attempted, failed ones included; false on time-out.
    bool wait_for_attempts(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Runs the queued main-thread tasks (and those they queue); returns how many ran.
    std::size_t run_main_tasks();
    std::optional<int> exit_code() const;

    void set_launch_args(std::vector<std::string> args) { m_args = std::move(args); }
    void set_package_version(std::string version) { m_version = std::move(version); }
    // Makes every following emit fail with `reason` (none: succeed again).
    void fail_emits(std::optional<std::string> reason);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_emitted_cv;
    std::vector<Emitted> m_emitted;
    std::size_t m_attempts = 0;
    std::deque<std::function<void()>> m_tasks;
    std::optional<int> m_exit_code;
    std::optional<std::string> m_emit_failure;
    std::vector<std::string> m_args;
    std::string m_version = "0.7.1";
};

}  // namespace quarn::testkit
