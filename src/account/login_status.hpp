// login_status.hpp — whether a session or a user id is stored, for the page's start-up question.
#pragma once

#include <optional>
#include <string>

#include "platform/base/result.hpp"

namespace quarn::account {

// The fixture users while a fixture mode is on; else a marker (never the token) when a refresh token is
// stored, empty text for an empty stored token; else the stored user id, or none.
[[nodiscard]] Result<std::optional<std::string>> get_logged_in_user_blocking();

}  // namespace quarn::account
