// secret_store.hpp — the system's secret store: one generic item per account name of one service.
// Stands for the macOS Keychain's generic passwords (service, account → password). On this platform
// it is the Secret Service over D-Bus (libsecret); there is no fallback to a file or to memory: when
// no store answers, the operation fails with the store's message. Every operation is a fresh call to
// the store (nothing is cached) and safe from any thread; it waits at most the D-Bus call time-out
// (25 s), unless the desktop is asking the user to unlock the keyring.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn {

// The app's bundle identifier, under which its items live.
inline constexpr std::string_view app_secret_service = "ai.quarn.app";

// A matching item that stays locked (the user did not unlock the collection): never read as "no item".
inline constexpr std::string_view secret_store_locked = "secret store is locked";
inline constexpr std::string_view secret_account_has_nul = "secret store: an account name cannot hold a NUL character";

// Account names travel as C strings: one holding NUL would name a shorter account.
[[nodiscard]] inline Result<void> check_secret_account(std::string_view account) {
    if (account.find('\0') != std::string_view::npos) return fail(std::string(secret_account_has_nul));
    return {};
}

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's value; none when there is no item for the account. Errors are the store's message, or
    // secret_store_locked when the item is there but locked.
    [[nodiscard]] virtual Result<std::optional<std::string>> get(std::string_view account) = 0;

    // Creates the item or replaces its value.
    [[nodiscard]] virtual Result<void> set(std::string_view account, std::string_view value) = 0;

    // Deletes the item (every one the account matches); when there is none, that is success too; a
    // locked one is secret_store_locked and nothing is deleted.
    [[nodiscard]] virtual Result<void> remove(std::string_view account) = 0;
};

// The platform's store for `service`: items carry exactly the attributes "service" and "account", so the
// desktop's own tools see the same items (`secret-tool lookup service ai.quarn.app account NAME`).
std::unique_ptr<SecretStore> make_system_secret_store(std::string_view service = app_secret_service);

}  // namespace quarn
