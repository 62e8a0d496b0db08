// start_admission.hpp — the admission lock and epoch through which account and configuration
// changes cancel voice work in flight.
// A cancelling change bumps START_EPOCH first and then stops the sidecar; a start remembers the epoch
// it saw and gives up at its next checkpoint once the value differs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/base/result.hpp"
#include "platform/poisonable_mutex.hpp"

namespace quarn::voice {

inline constexpr std::string_view start_admission_poisoned = "voice 启动准入锁损坏";
inline constexpr std::string_view start_cancelled = "voice 启动已被取消（会话或停止状态已变化）";

// Guards no data; its holders are token writes, logins, voice starts and stops and configuration applies.
inline PoisonableMutex<> START_ADMISSION;
// Only ever incremented; compared for equality only.
inline std::atomic<std::uint64_t> START_EPOCH{0};

// Runs `section` (which returns a Result) with START_ADMISSION held and returns its result unchanged;
// a poisoned lock gives start_admission_poisoned without running it. Must not be nested.
template <typename Section>
auto with_start_admission(Section&& section) -> decltype(section()) {
    auto locked = START_ADMISSION.lock();
    if (locked.poisoned) return fail(std::string(start_admission_poisoned));
    return std::forward<Section>(section)();
}

// Success while START_EPOCH still equals `epoch`, else start_cancelled. Takes no lock.
[[nodiscard]] Result<void> ensure_start_current(std::uint64_t epoch);

}  // namespace quarn::voice
