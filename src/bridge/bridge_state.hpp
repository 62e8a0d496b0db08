// bridge_state.hpp — the process-wide state of the local bridge server.
// The commands write it on the thread that serves commands while the request loop reads and writes
// the atomics; the loop compares with its own copy of the code and never takes the code's mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/poisonable_mutex.hpp"

namespace quarn::bridge {

// The server accepts requests.
inline std::atomic<bool> RUNNING{false};
// The current pairing code; replaced by every start, never cleared.
inline PoisonableMutex<std::string> PAIR_CODE;
// Wrong codes since the last success, start or lock.
inline std::atomic<std::uint32_t> PAIR_FAILS{0};
// Unix seconds; API requests are refused while the clock is before it. 0: no lock.
inline std::atomic<std::uint64_t> PAIR_LOCK_UNTIL{0};

}  // namespace quarn::bridge
