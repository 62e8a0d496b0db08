// memory_secret_store.hpp — a SecretStore in memory for unit tests, with failures on demand.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret_store.hpp"

namespace quarn::testkit {

// Behaves like the system store (missing items read as none and delete as success, account names with
// NUL are refused) and can be locked as a whole, as a collection is: reads and deletes of a held item
// and every write then fail with secret_store_locked, while a missing item still reads as none. It can
// also be told to fail every operation on one account with a given message. Thread-safe.
class MemorySecretStore final : public SecretStore {
public:
    Result<std::optional<std::string>> get(std::string_view account) override;
    Result<void> set(std::string_view account, std::string_view value) override;
    Result<void> remove(std::string_view account) override;

    // Every later get, set and remove of `account` fails with `message`, until clear_failure.
    void fail_on(std::string_view account, std::string message);
    void clear_failure(std::string_view account);

    void set_locked(bool locked);

    // What the store holds, for assertions; bypasses the failures.
    std::optional<std::string> peek(std::string_view account) const;
    std::map<std::string, std::string, std::less<>> items() const;

private:
    // The failure of an operation on `account`; `needs_unlocked` for one that fails while locked even
    // when the item is missing (a write).
    std::optional<std::string> failure(std::string_view account, bool needs_unlocked) const;

    mutable std::mutex m_mutex;
    std::map<std::string, std::string, std::less<>> m_items;
    std::map<std::string, std::string, std::less<>> m_failures;
    bool m_locked = false;
};

}  // namespace quarn::testkit
