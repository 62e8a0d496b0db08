// account_kit.hpp — a memory secret store installed for one test, and poisoning of the shared locks.
#pragma once

#include <memory>

#include "account/keychain.hpp"
#include "support/memory_secret_store.hpp"
#include "support/poison.hpp"
#include "support/temp_home.hpp"

namespace quarn::testkit {

struct AccountWorld {
    TempHome home;
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    AccountWorld() { account::set_secret_store(store); }
    ~AccountWorld() { account::set_secret_store(nullptr); }
};

}  // namespace quarn::testkit
