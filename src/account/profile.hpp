// profile.hpp — the signed-in user's profile, the one-time web-console link and the server-side
// workspace choice. Each request refreshes the session once on 401 and repeats once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::account {

// {base}/api/v1/me with the workspace query when the id has its form.
std::string me_profile_url(std::string_view admin_base, const std::optional<std::string>& workspace_id);

// The profile body as received; the fixture profile in the models-interaction mode. A stored workspace
// refused with 403 is forgotten and the profile asked for again without it.
[[nodiscard]] Result<std::string> me_profile_blocking(std::string_view admin_base);

// The console's one-time login link. The page opens it, so only an https link, or plain http to a
// loopback host, is handed on.
[[nodiscard]] Result<std::string> console_auth_url(std::string_view admin_base, std::string_view next);

// Tells the server the workspace picked at sign-in; stores nothing locally.
[[nodiscard]] Result<void> select_workspace(std::string_view admin_base, std::string_view workspace_id, bool remember);

}  // namespace quarn::account
