// relay_state.hpp — whether the cloud relay client is meant to run, and which loop is the live one.
// The command dispatcher reads the flag without a lock. Each loop holds the generation it was started
// with; a stop retires it, so a loop still blocked in a read when the relay is stopped and started
// again ends instead of carrying on beside the new one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace quarn::bridge {

inline std::atomic<bool> RELAY_RUNNING{false};

// A fresh generation for a loop about to start; the flag must already be set.
std::uint64_t relay_begin();

// The flag is set and `generation` is still the live one.
bool relay_current(std::uint64_t generation);

// Runs `step` while `generation` is the live one, under the lock relay_stop takes: once the stop has
// returned no step of that loop begins. False, `step` not run, when the loop was retired.
bool relay_run_if_current(std::uint64_t generation, const std::function<void()>& step);

// Hands the loop's open connection to the stopper. False, with the connection already ended through
// `breaker`, when the loop was retired meanwhile.
bool relay_attach(std::uint64_t generation, std::function<void()> breaker);
void relay_detach(std::uint64_t generation);

// Clears the flag, retires the live generation and ends its connection at once.
void relay_stop();

// Every loop thread counts itself in and out, so a stopper can see that it really ended.
void relay_loop_entered();
void relay_loop_left();
// True once no loop thread is left, false when `limit` passed first.
bool relay_wait_loops_ended(std::chrono::milliseconds limit);

}  // namespace quarn::bridge
