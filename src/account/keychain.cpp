#include "account/keychain.hpp"

#include <atomic>
#include <mutex>

#include "account/auth_session.hpp"
#include "account/byok_plan.hpp"
#include "account/handoff.hpp"
#include "account/login_mode.hpp"
#include "account/workspace_selection.hpp"
#include "voice/process_slot.hpp"
#include "voice/start_admission.hpp"

namespace quarn::account {
namespace {

std::mutex g_store_mutex;
std::shared_ptr<SecretStore> g_store;
std::atomic<std::uint64_t> g_write_count{0};

// Counts a write both as it starts and as it ends, so a read that overlaps it in any way sees a change.
template <typename Write>
Result<void> counted(Write&& write) {
    g_write_count.fetch_add(1);
    Result<void> done = write();
    g_write_count.fetch_add(1);
    return done;
}

std::shared_ptr<SecretStore> current_store() {
    std::lock_guard lock(g_store_mutex);
    if (!g_store) g_store = make_system_secret_store();
    return g_store;
}

bool is_token_key(std::string_view key) { return key == access_token_key || key == refresh_token_key; }

Result<std::optional<std::string>> plain_get(std::string_view key) { return current_store()->get(key); }

// Steps shared by the token write, the token delete and save_tokens: admission, session, selection,
// epoch. `body` runs with both locks held.
template <typename Body>
Result<void> with_session_move(Body&& body) {
    return voice::with_start_admission([&]() -> Result<void> {
        AUTH_SESSION.fetch_add(1);
        auto selection = TRY(hold_workspace_selection());
        voice::START_EPOCH.fetch_add(1);
        return body();
    });
}

Result<void> session_moving_set(std::string_view key, std::string_view value) {
    return with_session_move([&]() -> Result<void> {
        TRY(voice::stop_after_cancel());
        codex_config::clear_active_byok_plan();
        return plain_set(key, value);
    });
}

Result<void> session_moving_delete(std::string_view key) {
    return with_session_move([&]() -> Result<void> {
        Result<void> pending = plain_delete(key);
        TRY(voice::stop_after_cancel());
        codex_config::clear_active_byok_plan();
        return pending;
    });
}

Result<void> workspace_set(std::string_view value) {
    auto selection = TRY(hold_workspace_selection());
    TRY(plain_set(active_workspace_key, value));
    if (selection->workspace_id == value) return {};
    return apply_workspace_change(*selection, std::string(value));
}

Result<void> workspace_delete() {
    auto selection = TRY(hold_workspace_selection());
    TRY(plain_delete(active_workspace_key));
    if (selection->workspace_id) TRY(apply_workspace_change(*selection, std::nullopt));
    codex_config::clear_active_byok_plan();
    return {};
}

Result<void> login_mode_set(std::string_view value) {
    auto selection = TRY(hold_workspace_selection());
    return set_chatgpt_mode_value(value);
}

}  // namespace

void set_secret_store(std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(g_store_mutex);
    g_store = std::move(store);
    g_write_count.fetch_add(2);
}

std::uint64_t keychain_write_count() { return g_write_count.load(); }

Result<void> plain_set(std::string_view key, std::string_view value) {
    return counted([&] { return current_store()->set(key, value); });
}
Result<void> plain_delete(std::string_view key) {
    return counted([&] { return current_store()->remove(key); });
}

Result<std::optional<std::string>> keychain_get(std::string_view key) { return plain_get(key); }

Result<void> keychain_set(std::string_view key, std::string_view value) {
    TRY(check_secret_account(key));
    if (is_token_key(key)) return session_moving_set(key, value);
    if (key == active_workspace_key) return workspace_set(value);
    if (key == chatgpt_login_mode_key) return login_mode_set(value);
    return plain_set(key, value);
}

Result<void> keychain_delete(std::string_view key) {
    TRY(check_secret_account(key));
    if (is_token_key(key)) return session_moving_delete(key);
    if (key == active_workspace_key) return workspace_delete();
    return plain_delete(key);
}

Result<void> save_tokens(std::string_view access, std::string_view refresh) {
    return with_session_move([&]() -> Result<void> {
        TRY(voice::stop_after_cancel());
        TRY(plain_set(access_token_key, access));
        TRY(plain_set(refresh_token_key, refresh));
        (void)plain_delete(user_id_key);
        codex_config::clear_active_byok_plan();
        do_clear_handoff();
        return {};
    });
}

}  // namespace quarn::account
