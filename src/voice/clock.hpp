// clock.hpp — the time the health wait, the shutdown and the watcher count in.
// Real time in the app; tests install a clock whose sleeps move time on at once.
#pragma once

#include <atomic>
#include <chrono>

namespace quarn::voice {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) const = 0;
};

const Clock& system_clock();

// Installed before any voice work starts; the clock must live as long as the process.
inline std::atomic<const Clock*> CLOCK{&system_clock()};

inline const Clock& clock() {
    return *CLOCK.load();
}

}  // namespace quarn::voice
