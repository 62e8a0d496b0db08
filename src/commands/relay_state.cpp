#include "commands/relay_state.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace quarn::bridge {
namespace {

struct LiveLoop {
    std::mutex mutex{};
    std::condition_variable ended{};
    std::uint64_t generation = 0;
    std::function<void()> breaker{};
    unsigned loops = 0;
};

LiveLoop& live() {
    static LiveLoop state;
    return state;
}

}  // namespace

std::uint64_t relay_begin() {
    std::lock_guard lock(live().mutex);
    live().breaker = nullptr;
    return ++live().generation;
}

bool relay_current(std::uint64_t generation) {
    if (!RELAY_RUNNING.load()) return false;
    std::lock_guard lock(live().mutex);
    return live().generation == generation;
}

bool relay_run_if_current(std::uint64_t generation, const std::function<void()>& step) {
    std::lock_guard lock(live().mutex);
    if (!RELAY_RUNNING.load() || live().generation != generation) return false;
    step();
    return true;
}

bool relay_attach(std::uint64_t generation, std::function<void()> breaker) {
    std::lock_guard lock(live().mutex);
    if (!RELAY_RUNNING.load() || live().generation != generation) {
        breaker();
        return false;
    }
    live().breaker = std::move(breaker);
    return true;
}

void relay_detach(std::uint64_t generation) {
    std::lock_guard lock(live().mutex);
    if (live().generation == generation) live().breaker = nullptr;
}

void relay_stop() {
    std::function<void()> breaker;
    {
        std::lock_guard lock(live().mutex);
        RELAY_RUNNING.exchange(false);
        ++live().generation;
        breaker = std::exchange(live().breaker, nullptr);
    }
    if (breaker) breaker();
}

void relay_loop_entered() {
    std::lock_guard lock(live().mutex);
    ++live().loops;
}

void relay_loop_left() {
    std::lock_guard lock(live().mutex);
    --live().loops;
    live().ended.notify_all();
}

bool relay_wait_loops_ended(std::chrono::milliseconds limit) {
    std::unique_lock lock(live().mutex);
    return live().ended.wait_for(lock, limit, [] { return live().loops == 0; });
}

}  // namespace quarn::bridge
