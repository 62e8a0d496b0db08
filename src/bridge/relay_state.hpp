// relay_state.hpp — whether the cloud relay client is meant to run.
// The relay loop watches this flag; the command dispatcher clears and reads it without a lock.
#pragma once

#include <atomic>

namespace quarn::bridge {

inline std::atomic<bool> RELAY_RUNNING{false};

}  // namespace quarn::bridge
