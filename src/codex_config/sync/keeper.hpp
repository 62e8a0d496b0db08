// keeper.hpp — the background thread that keeps the Codex home in step with the organisation while
// someone is signed in: one ensure pass after a first delay, then one a period after each pass ends.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

struct KeeperTiming {
    std::chrono::seconds first_delay{90};
    std::chrono::seconds period{300};
};

// Waits the given time; false ends the keeper (only tests stop it).
using KeeperSleep = std::function<bool(std::chrono::seconds)>;

// QUARN_ADMIN_URL when set to text (even empty), else the built-in admin origin.
std::string keeper_admin_base();

// One pass: ensure when a refresh token is stored, with one line on standard error; nothing at all
// without one or when the Keychain cannot be read.
void keeper_pass(std::string_view admin_base);

// The keeper's life on the calling thread: the base is read once, before the first delay.
void run_keeper(const KeeperSleep& sleep, KeeperTiming timing = {});

// run_keeper on a detached thread with real sleeps; it runs for the rest of the process.
[[nodiscard]] Result<void> start_keeper();

}  // namespace quarn::codex_config
