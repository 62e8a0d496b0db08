// in_memory_keychain.hpp — a refused take-over reports itself on a thread of its own that reads the
// Keychain first; while this is held that read goes to a store in memory, so the test never meets the
// system store (nor GLib's threads, which ThreadSanitizer cannot follow).
#pragma once

#include <chrono>
#include <memory>

#include "account/keychain.hpp"
#include "platform/thread.hpp"
#include "support/memory_secret_store.hpp"

namespace quarn::testkit {

class InMemoryKeychain {
public:
    InMemoryKeychain() { account::set_secret_store(std::make_shared<MemorySecretStore>()); }
    ~InMemoryKeychain() {
        // The report threads read the store: it stays until they ended.
        (void)wait_for_started_threads(std::chrono::seconds(20));
        account::set_secret_store(nullptr);
    }
    InMemoryKeychain(const InMemoryKeychain&) = delete;
    InMemoryKeychain& operator=(const InMemoryKeychain&) = delete;
};

}  // namespace quarn::testkit
