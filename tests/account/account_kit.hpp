// account_kit.hpp — a memory secret store installed for one test, and poisoning of the shared locks.
#pragma once

#include <memory>
#include <stdexcept>

#include "account/keychain.hpp"
#include "support/memory_secret_store.hpp"
#include "support/temp_home.hpp"

namespace quarn::testkit {

struct AccountWorld {
    TempHome home;
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    AccountWorld() { account::set_secret_store(store); }
    ~AccountWorld() { account::set_secret_store(nullptr); }
};

// Leaves `lock` poisoned the way a holder that failed halfway would.
template <typename Mutex>
void poison(Mutex& lock) {
    try {
        auto held = lock.lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace quarn::testkit
