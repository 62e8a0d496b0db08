/*
 * Keeps secrets in a map and puts every get, set and remove through one check, failure(), before
 * the map is touched. Items, planned failures and the locked flag share one mutex, which each
 * public method holds for its whole run. A planned failure or a lock leaves the items as they are,
 * so peek() and items() can show that a refused write changed nothing.
 */
#include "support/memory_secret_store.hpp"

namespace quarn::testkit {

// Expects the caller to hold m_mutex and must not lock it again, since std::mutex is not
// recursive. The order decides which message wins: a refused account name, then a planned failure,
// then the lock.
std::optional<std::string> MemorySecretStore::failure(std::string_view account, bool needs_unlocked) const {
    if (auto refused = check_secret_account(account); !refused) return refused.error();
    if (auto it = m_failures.find(account); it != m_failures.end()) return it->second;
    if (m_locked && (needs_unlocked || m_items.contains(account))) return std::string(secret_store_locked);
    return std::nullopt;
}

Result<std::optional<std::string>> MemorySecretStore::get(std::string_view account) {
    std::lock_guard lock(m_mutex);
    if (auto message = failure(account, false)) return fail(*message);
    auto it = m_items.find(account);
    // A missing item is a success that carries no value, not a failure.
    if (it == m_items.end()) return std::nullopt;
    return it->second;
}

Result<void> MemorySecretStore::set(std::string_view account, std::string_view value) {
    std::lock_guard lock(m_mutex);
    if (auto message = failure(account, true)) return fail(*message);
    m_items.insert_or_assign(std::string(account), std::string(value));
    return {};
}

Result<void> MemorySecretStore::remove(std::string_view account) {
    std::lock_guard lock(m_mutex);
    // With false, removing a missing item succeeds even while the store is locked; only a held
    // item is refused.
    if (auto message = failure(account, false)) return fail(*message);
    if (auto it = m_items.find(account); it != m_items.end()) m_items.erase(it);
    return {};
}

void MemorySecretStore::fail_on(std::string_view account, std::string message) {
    std::lock_guard lock(m_mutex);
    m_failures.insert_or_assign(std::string(account), std::move(message));
}

void MemorySecretStore::clear_failure(std::string_view account) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_failures.find(account); it != m_failures.end()) m_failures.erase(it);
}

void MemorySecretStore::set_locked(bool locked) {
    std::lock_guard lock(m_mutex);
    m_locked = locked;
}

std::optional<std::string> MemorySecretStore::peek(std::string_view account) const {
    std::lock_guard lock(m_mutex);
    auto it = m_items.find(account);
    if (it == m_items.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, std::string, std::less<>> MemorySecretStore::items() const {
    std::lock_guard lock(m_mutex);
    return m_items;
}

}  // namespace quarn::testkit
