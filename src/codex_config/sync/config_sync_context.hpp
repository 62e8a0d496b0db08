// config_sync_context.hpp — what a configuration sync captured before it asked the admin server
// anything, and the tests that tell its apply step the captured world is gone.
// A sync fetches without holding a lock, so everything it read first (workspace, session, the local
// switches) may have moved by the time it writes; the apply step compares before its first write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "account/auth_session.hpp"
#include "account/me_config.hpp"
#include "account/workspace_selection.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view local_intent_changed = "本地配置意图已变化，已丢弃过期配置";
inline constexpr std::string_view unauthorized_after_refresh = "refresh 后仍 401（会话已失效）";

// The local switches a write is planned under.
struct LocalConfigIntent {
    std::uint64_t generation = 0;
    bool handoff_active = false;
    bool chatgpt_login_enabled = false;

    bool operator==(const LocalConfigIntent&) const = default;
};

// The generation, the handoff marker and the ChatGPT mode, read one after the other without a lock.
LocalConfigIntent capture_local_config_intent();

// Success while a fresh reading equals `captured`, else local_intent_changed.
[[nodiscard]] Result<void> ensure_local_config_intent(const LocalConfigIntent& captured);

struct ConfigSyncContext {
    std::string access_token{};
    account::WorkspaceSelection workspace{};
    account::AuthSnapshot auth{};
    LocalConfigIntent intent{};

    // A workspace snapshot, then the session under the start admission, one after the other; the
    // first error of either.
    [[nodiscard]] static Result<ConfigSyncContext> capture_with_intent(const LocalConfigIntent& intent);

    // Takes the refreshed access token and session; on failure the refresh's text, the context unchanged.
    [[nodiscard]] Result<void> refresh(std::string_view admin_base);
};

// The configuration for the context's token and workspace: one refresh and one more request after a
// 401, then the parsed body. The parse error names the field only: the body carries the gateway token.
[[nodiscard]] Result<account::MeConfig> fetch_synced_config(ConfigSyncContext& context, std::string_view admin_base);

}  // namespace quarn::codex_config
