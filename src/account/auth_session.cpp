#include "account/auth_session.hpp"

#include <condition_variable>

#include "account/admin_http.hpp"
#include "account/device_identity.hpp"
#include "account/json_fields.hpp"
#include "account/keychain.hpp"
#include "account/revocation.hpp"
#include "voice/start_admission.hpp"

namespace quarn::account {
namespace {

constexpr std::string_view refresh_path = "/api/v1/auth/refresh";
constexpr std::string_view refresh_failed = "refresh 失败（请重新登录）: ";
constexpr std::string_view refresh_unparsable = "refresh 响应解析失败: ";

Result<RefreshResponse> read_refresh_response(std::string_view body) {
    auto value = TRY(fields::parse_body(body, false));
    TRY(fields::expect_object(value));
    return RefreshResponse{.access = TRY(fields::text(value, "access")),
                           .refresh = TRY(fields::text(value, "refresh"))};
}

}  // namespace

// One refresh request in flight, shared by every caller that started from the same session.
struct AuthSession::Flight {
    std::string admin_base;
    std::string refresh_token;
    std::uint64_t generation = 0;
    bool done = false;
    std::optional<Result<RefreshedSession>> result;
    std::condition_variable cv;
};

Result<RefreshedSession> AuthSession::refresh_with_snapshot(const std::optional<AuthSnapshot>& snapshot,
                                                            std::string_view admin_base, const RefreshStore& store) {
    struct Start {
        std::shared_ptr<Flight> flight;
        bool leads = false;
    };
    auto start = TRY(voice::with_start_admission([&]() -> Result<Start> {
        auto stored = TRY(store.read_refresh_token());
        if (!stored) return fail(std::string(no_refresh_token));
        std::uint64_t generation = load();
        if (snapshot && (snapshot->generation != generation || snapshot->refresh_token != stored))
            return fail(std::string(session_changed));
        std::lock_guard lock(m_flight_mutex);
        if (m_flight && m_flight->generation == generation && m_flight->refresh_token == *stored &&
            m_flight->admin_base == admin_base)
            return Start{m_flight, false};
        m_flight = std::make_shared<Flight>();
        m_flight->admin_base = std::string(admin_base);
        m_flight->refresh_token = *stored;
        m_flight->generation = generation;
        return Start{m_flight, true};
    }));

    Flight& flight = *start.flight;
    std::unique_lock lock(m_flight_mutex);
    if (!start.leads) {
        flight.cv.wait(lock, [&] { return flight.done; });
        return *flight.result;
    }
    lock.unlock();
    Result<RefreshedSession> result = fail(std::string(session_changed));
    try {
        result = finish(admin_base, store, flight.refresh_token, flight.generation);
    } catch (...) {
        result = fail("refresh interrupted");
    }
    lock.lock();
    flight.result = result;
    flight.done = true;
    if (m_flight == start.flight) m_flight.reset();
    flight.cv.notify_all();
    return result;
}

Result<RefreshedSession> AuthSession::finish(std::string_view admin_base, const RefreshStore& store, std::string sent,
                                             std::uint64_t generation) {
    RefreshOutcome outcome = store.send_refresh(admin_base, sent);
    return voice::with_start_admission([&]() -> Result<RefreshedSession> {
        auto stored = TRY(store.read_refresh_token());
        if (load() != generation || stored != sent) return fail(std::string(session_changed));
        if (std::holds_alternative<RefreshUnauthorized>(outcome)) {
            fetch_add(1);
            TRY(store.sign_out());
            return fail(std::string(session_revoked));
        }
        if (auto* message = std::get_if<std::string>(&outcome)) return fail(std::move(*message));
        const auto& pair = std::get<RefreshResponse>(outcome);
        TRY(store.store_pair(pair));
        return RefreshedSession{.access_token = pair.access,
                                .snapshot = {.refresh_token = TRY(store.read_refresh_token()), .generation = load()}};
    });
}

Result<RefreshedSession> capture_auth_snapshot() {
    return voice::with_start_admission([]() -> Result<RefreshedSession> {
        auto refresh = TRY(keychain_get(refresh_token_key));
        auto access = TRY(keychain_get(access_token_key));
        if (!access) return fail(std::string(not_signed_in_no_access));
        return RefreshedSession{.access_token = std::move(*access),
                                .snapshot = {.refresh_token = std::move(refresh), .generation = AUTH_SESSION.load()}};
    });
}

Result<RefreshedSession> refresh_access_with_snapshot(const std::optional<AuthSnapshot>& snapshot,
                                                      std::string_view admin_base) {
    static const RefreshStore keychain_store{
        .read_refresh_token = [] { return keychain_get(refresh_token_key); },
        .send_refresh = do_refresh,
        .store_pair = [](const RefreshResponse& pair) -> Result<void> {
            TRY(plain_set(access_token_key, pair.access));
            return plain_set(refresh_token_key, pair.refresh);
        },
        .sign_out = revoke_current_session,
    };
    return AUTH_SESSION.refresh_with_snapshot(snapshot, admin_base, keychain_store);
}

Result<std::string> refresh_access(std::string_view admin_base) {
    return TRY(refresh_access_with_snapshot(std::nullopt, admin_base)).access_token;
}

RefreshOutcome do_refresh(std::string_view admin_base, std::string_view refresh_token) {
    http::Request request{.method = "POST",
                          .url = admin_url(admin_base, refresh_path),
                          .secret_body = true,
                          .timeout = std::chrono::seconds(30)};
    http::set_json_body(request, json::dump(json::Record{{"refresh", refresh_token}}));
    request.headers.push_back({"X-Device-Id", device_id_get_or_create()});
    auto response = http::send(request);
    if (!response) {
        if (response.error().kind == http::FailureKind::status && response.error().status == 401)
            return RefreshUnauthorized{};
        if (response.error().kind == http::FailureKind::body_unreadable) return response.error().message;
        return std::string(refresh_failed) + client_error_text(request.url, response.error());
    }
    auto pair = read_refresh_response(response->body);
    if (!pair) return std::string(refresh_unparsable) + pair.error();
    return *pair;
}

}  // namespace quarn::account
