// keychain.hpp — the only access to the app's items in the system's secret store.
// One item per account name under the app's service (app_secret_service). A missing item reads as no value and
// deletes as success. Writes and deletes of the token, workspace and login-mode accounts carry the side
// effects other parts depend on (session generation, voice cancel, BYOK plan, workspace selection),
// under START_ADMISSION → WORKSPACE_SELECTION → voice::PROCESS → ACTIVE_BYOK_PLAN, never reversed.
// Errors are the store's message (or a lock's or the voice stop's text), passed on unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/secret_store.hpp"

namespace quarn::account {

inline constexpr std::string_view access_token_key = "access_token";
inline constexpr std::string_view refresh_token_key = "refresh_token";
inline constexpr std::string_view user_id_key = "user_id";
inline constexpr std::string_view device_id_key = "device_id";
inline constexpr std::string_view active_workspace_key = "active_workspace";
inline constexpr std::string_view chatgpt_login_mode_key = "chatgpt_login_mode";
inline constexpr std::string_view byok_channels_key = "byok_channels";

// Replaces the store every operation uses, the system's secret service by default (tests).
void set_secret_store(std::shared_ptr<SecretStore> store);

[[nodiscard]] Result<std::optional<std::string>> keychain_get(std::string_view key);
[[nodiscard]] Result<void> keychain_set(std::string_view key, std::string_view value);
[[nodiscard]] Result<void> keychain_delete(std::string_view key);

// Stores a new token pair as a sign-in: moves the session, cancels voice, drops user_id, the BYOK plan
// and the handoff marker.
[[nodiscard]] Result<void> save_tokens(std::string_view access, std::string_view refresh);

// Goes up as every write and delete starts and again as it ends, and when the store is replaced: an
// answer read earlier is current only while the count stays where it was when its read began.
[[nodiscard]] std::uint64_t keychain_write_count();

// Writes an item with none of the side effects (the token refresh, save_tokens).
[[nodiscard]] Result<void> plain_set(std::string_view key, std::string_view value);
[[nodiscard]] Result<void> plain_delete(std::string_view key);

}  // namespace quarn::account
