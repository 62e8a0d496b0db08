// auth_session.hpp — the auth session generation.
// Every token write, login and revocation moves it while holding voice::START_ADMISSION, so a reader
// holding that lock sees a stable value; a token refresh compares it to discard a stale answer.
#pragma once

#include <atomic>
#include <cstdint>

namespace quarn::account {

inline std::atomic<std::uint64_t> AUTH_SESSION{0};

}  // namespace quarn::account
