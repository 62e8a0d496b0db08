// login_status.hpp — whether a session or a user id is stored, for the page's start-up question.
#pragma once

#include <optional>
#include <string>

#include "platform/base/result.hpp"

namespace quarn::account {

// The fixture users while a fixture mode is on; else a marker (never the token) when a refresh token is
// stored, empty text for an empty stored token; else the stored user id, or none. The first question
// after start_login_status_read takes that read's answer, unless it failed or the keychain was written
// or deleted since it began; every other question reads the store.
[[nodiscard]] Result<std::optional<std::string>> get_logged_in_user_blocking();

// Reads the login status on a thread of its own, so the page's first question, which comes once the
// page runs, finds it read (the first read also opens the secret service's connection, the slow part).
// Nothing is read in a fixture mode, nor while an earlier start's answer is still untaken.
[[nodiscard]] Result<void> start_login_status_read();

}  // namespace quarn::account
