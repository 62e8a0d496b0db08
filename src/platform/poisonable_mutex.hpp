// poisonable_mutex.hpp — a mutex that remembers when a holder left by an exception.
// The process-wide locks report a poisoned state with fixed texts instead of crashing; C++ mutexes
// have no such state, so this type adds it. Not re-entrant: never lock it again while holding it.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/base/result.hpp"

namespace quarn {

template <typename T = std::monostate>
class PoisonableMutex {
public:
    // Holds the lock; poisons the mutex when destroyed while an exception thrown after locking unwinds.
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : m_owner(std::exchange(other.m_owner, nullptr)), m_exceptions(other.m_exceptions) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (!m_owner) return;
            if (std::uncaught_exceptions() > m_exceptions) m_owner->m_poisoned.store(true);
            m_owner->m_mutex.unlock();
        }
        T& operator*() const { return m_owner->m_value; }
        T* operator->() const { return &m_owner->m_value; }

    private:
        friend class PoisonableMutex;
        explicit Guard(PoisonableMutex* owner) : m_owner(owner), m_exceptions(std::uncaught_exceptions()) {}
        PoisonableMutex* m_owner;
        int m_exceptions;
    };

    // The guard plus whether an earlier holder had poisoned the lock (the value may be half-written).
    struct Locked {
        Guard guard;
        bool poisoned;
    };

    PoisonableMutex() = default;
    explicit PoisonableMutex(T value) : m_value(std::move(value)) {}

    // Blocks until the lock is held, poisoned or not.
    Locked lock() {
        m_mutex.lock();
        return Locked{Guard(this), m_poisoned.load()};
    }

    // The guard, or `poisoned_text` as the error when the lock is poisoned (then released again).
    [[nodiscard]] Result<Guard> lock_or(std::string poisoned_text) {
        Locked locked = lock();
        if (locked.poisoned) return fail(std::move(poisoned_text));
        return std::move(locked.guard);
    }

    // None when another holder has it.
    std::optional<Locked> try_lock() {
        if (!m_mutex.try_lock()) return std::nullopt;
        return Locked{Guard(this), m_poisoned.load()};
    }

    bool is_poisoned() const { return m_poisoned.load(); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_poisoned{false};
    T m_value{};
};

}  // namespace quarn
