// bridge_state.hpp — the process-wide state of the local bridge server.
// The commands write it on the thread that serves commands while request threads read it; the gate
// keeps its own copy of the code (pairing.cpp) and writes a replacement here for the status to show.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/poisonable_mutex.hpp"

namespace quarn::bridge {

// The server accepts requests.
inline std::atomic<bool> RUNNING{false};
// The current pairing code; replaced by every start and after too many wrong codes, never cleared.
inline PoisonableMutex<std::string> PAIR_CODE;
// Wrong codes from every peer since the code was made (the lock-outs per peer are in pairing.cpp).
inline std::atomic<std::uint32_t> PAIR_FAILS{0};

}  // namespace quarn::bridge
