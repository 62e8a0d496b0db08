// fake_clock.hpp — a voice clock whose sleeps move time on at once (with a token real pause, so the
// threads that poll it do not spin).
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "voice/clock.hpp"

namespace quarn::testkit {

class FakeVoiceClock final : public voice::Clock {
public:
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_elapsed_ms.load()));
    }
    void sleep_for(std::chrono::milliseconds duration) const override {
        m_elapsed_ms.fetch_add(duration.count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::chrono::milliseconds slept() const { return std::chrono::milliseconds(m_elapsed_ms.load()); }

    // Installs a clock that lives for the rest of the process (watcher threads may outlive the test).
    static FakeVoiceClock& install() {
        static FakeVoiceClock clock;
        voice::CLOCK.store(&clock);
        return clock;
    }

private:
    mutable std::atomic<long long> m_elapsed_ms{0};
};

}  // namespace quarn::testkit
