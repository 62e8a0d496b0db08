// revocation.hpp — the local sign-out after the admin server refused the refresh token.
#pragma once

#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::account {

inline constexpr std::string_view session_revoked_event = "session-revoked";

// Under WORKSPACE_SELECTION (the caller holds voice::START_ADMISSION): moves the voice epoch, deletes
// both tokens and user_id, stops voice, clears the BYOK plan, records "auth.session" and broadcasts
// "session-revoked". Every cleanup step is tried; their failures are joined into the error.
[[nodiscard]] Result<void> revoke_current_session();

}  // namespace quarn::account
