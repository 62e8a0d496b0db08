/*
 * Real time behind one stateless shared clock, built on first call because CLOCK takes its address
 * while globals are still being initialised.
 */
#include "voice/clock.hpp"

#include <thread>

namespace quarn::voice {
namespace {

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) const override { std::this_thread::sleep_for(duration); }
};

}  // namespace

const Clock& system_clock() {
    static const SystemClock clock;
    return clock;
}

}  // namespace quarn::voice
