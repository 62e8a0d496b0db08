/*
 * Pins down what poisons a PoisonableMutex: an exception that starts while the lock is held does,
 * one already unwinding when it was taken does not. lock_or refuses a poisoned lock with the
 * caller's message, while lock grants it and reports the state.
 */
#include "platform/poisonable_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace quarn;

TEST(PoisonableMutex, HolderLeavingByExceptionPoisons) {
    PoisonableMutex<int> lock(1);
    {
        auto guard = lock.lock_or("lock poisoned");
        ASSERT_TRUE(guard);
        **guard = 2;
    }
    EXPECT_FALSE(lock.is_poisoned());
    try {
        auto locked = lock.lock();
        *locked.guard = 3;
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(lock.is_poisoned());
    auto refused = lock.lock_or("workspace selection lock poisoned");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "workspace selection lock poisoned");
    // A poisoned lock is still usable by holders that choose to go on.
    auto locked = lock.lock();
    EXPECT_TRUE(locked.poisoned);
    EXPECT_EQ(*locked.guard, 3);
}

TEST(PoisonableMutex, ExceptionAlreadyInFlightAtLockDoesNotPoison) {
    PoisonableMutex<> lock;
    struct Unwinder {
        PoisonableMutex<>& m;
        ~Unwinder() { auto locked = m.lock(); }  // locks and unlocks while an exception unwinds
    };
    try {
        // The destructor of `u` runs during unwinding, so one exception is in flight both at lock
        // and at unlock. Testing merely for an exception at unlock would poison here.
        Unwinder u{lock};
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(lock.is_poisoned());
}

TEST(PoisonableMutex, TryLockFailsWhileHeld) {
    PoisonableMutex<> lock;
    auto held = lock.lock();
    // A second thread is used because trying a mutex such as std::mutex from its own holder is
    // undefined.
    std::thread other([&] { EXPECT_FALSE(lock.try_lock().has_value()); });
    other.join();
}
