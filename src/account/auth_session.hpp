// auth_session.hpp — the auth session generation and the token refresh that respects it.
// Every token write, login and revocation moves the generation while holding voice::START_ADMISSION, so a
// reader holding that lock sees a stable value. A refresh remembers the generation and the refresh token
// it sent and throws the answer away when either moved while the request was in flight, so a late
// answer never overwrites a newer session nor signs one out.
// Refreshes of the same session that overlap share one request: a server that rotates refresh tokens
// would answer the second one with 401 and sign the user out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/result.hpp"

namespace quarn::account {

inline constexpr std::string_view not_signed_in_no_access = "未登录：缺 access token";
inline constexpr std::string_view no_refresh_token = "access 过期且无 refresh，请重新登录";
inline constexpr std::string_view session_changed = "会话已变化，已丢弃过期的 refresh 响应";
inline constexpr std::string_view session_revoked = "SESSION_REVOKED：登录已在服务器端撤销，本机已自动登出，请重新登录";

// What one sync or refresh believes the session to be.
struct AuthSnapshot {
    std::optional<std::string> refresh_token{};
    std::uint64_t generation = 0;

    bool operator==(const AuthSnapshot&) const = default;
};

struct RefreshedSession {
    std::string access_token{};
    AuthSnapshot snapshot{};
};

struct RefreshResponse {
    std::string access{};
    std::string refresh{};
};

struct RefreshUnauthorized {};

// The refresh request's answer: the new pair, the server's 401, or a failure text.
using RefreshOutcome = std::variant<RefreshResponse, RefreshUnauthorized, std::string>;

// The store operations a refresh works against.
struct RefreshStore {
    std::function<Result<std::optional<std::string>>()> read_refresh_token;
    std::function<RefreshOutcome(std::string_view admin_base, std::string_view refresh_token)> send_refresh;
    std::function<Result<void>(const RefreshResponse&)> store_pair;
    std::function<Result<void>()> sign_out;
};

class AuthSession {
public:
    std::uint64_t load() const { return m_generation.load(); }
    std::uint64_t fetch_add(std::uint64_t step) { return m_generation.fetch_add(step); }

    // Exchanges the stored refresh token for a new pair. With a snapshot, fails with session_changed
    // unless it is still current. A 401 for the current session moves the generation and signs out.
    [[nodiscard]] Result<RefreshedSession> refresh_with_snapshot(const std::optional<AuthSnapshot>& snapshot,
                                                                 std::string_view admin_base,
                                                                 const RefreshStore& store);

private:
    struct Flight;
    Result<RefreshedSession> finish(std::string_view admin_base, const RefreshStore& store, std::string sent,
                                    std::uint64_t generation);

    std::atomic<std::uint64_t> m_generation{0};
    std::mutex m_flight_mutex;
    std::shared_ptr<Flight> m_flight;
};

inline AuthSession AUTH_SESSION;

// The access token and the snapshot, read together under the admission lock.
[[nodiscard]] Result<RefreshedSession> capture_auth_snapshot();

// refresh_with_snapshot against the Keychain, the admin server and revoke_current_session.
[[nodiscard]] Result<RefreshedSession> refresh_access_with_snapshot(const std::optional<AuthSnapshot>& snapshot,
                                                                    std::string_view admin_base);

// The refresh of every refresh-and-retry caller: no snapshot, the new access token.
[[nodiscard]] Result<std::string> refresh_access(std::string_view admin_base);

// POST {base}/api/v1/auth/refresh with {"refresh": token} as a secret body.
RefreshOutcome do_refresh(std::string_view admin_base, std::string_view refresh_token);

}  // namespace quarn::account
