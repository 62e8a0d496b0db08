// poison.hpp — leaves a PoisonableMutex poisoned, as a holder that failed halfway would.
#pragma once

#include <stdexcept>

namespace quarn::testkit {

template <typename Mutex>
void poison(Mutex& lock) {
    try {
        auto held = lock.lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace quarn::testkit
