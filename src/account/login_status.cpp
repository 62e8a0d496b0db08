/*
 * Answers whether a login is stored, from a background read when one was started and is still
 * current, otherwise straight from the keychain. The starter puts a shared EarlyRead in a global
 * slot and a thread fills it in; the first question moves it out of the slot and waits for it. A
 * keychain write count ties the two together: if it moved in the meantime, the early answer is
 * dropped and the store is read again.
 */
#include "account/login_status.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "account/keychain.hpp"
#include "fixtures/models_interaction.hpp"
#include "fixtures/onboarding_fixture.hpp"
#include "platform/thread.hpp"

namespace quarn::account {
namespace {

constexpr std::string_view session_stored_marker = "session";

using LoginStatus = Result<std::optional<std::string>>;

std::optional<std::string> fixture_user() {
    if (history::models_interaction_acceptance_mode()) return "controlled-models-user";
    if (codex_control::codex_onboarding_acceptance_mode()) return "controlled-onboarding-user";
    return std::nullopt;
}

LoginStatus read_login_status() {
    auto refresh = TRY(keychain_get(refresh_token_key));
    if (refresh) return std::optional<std::string>(refresh->empty() ? "" : std::string(session_stored_marker));
    return keychain_get(user_id_key);
}

struct EarlyRead {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    // Sampled when the object is made, before the thread starts, so a write that overlaps the read
    // changes the count too.
    std::uint64_t writes_before = keychain_write_count();
    LoginStatus answer = std::nullopt;
};

std::mutex g_early_mutex;
std::shared_ptr<EarlyRead> g_early;

// The early read's answer, once; none when there is none to take, it failed, or the keychain changed
// through the app since it began (an answer that may be stale is read again).
std::optional<LoginStatus> take_early_answer() {
    std::shared_ptr<EarlyRead> early;
    {
        std::lock_guard lock(g_early_mutex);
        early = std::move(g_early);
    }
    if (!early) return std::nullopt;
    std::unique_lock lock(early->mutex);
    // Waits without a timeout, so every way out of the starter has to set done, a failed thread
    // start included.
    early->done_signal.wait(lock, [&] { return early->done; });
    if (!early->answer || keychain_write_count() != early->writes_before) return std::nullopt;
    return std::move(early->answer);
}

}  // namespace

LoginStatus get_logged_in_user_blocking() {
    if (auto user = fixture_user()) return user;
    if (auto early = take_early_answer()) return std::move(*early);
    return read_login_status();
}

Result<void> start_login_status_read() {
    if (fixture_user()) return {};
    auto early = std::make_shared<EarlyRead>();
    {
        std::lock_guard lock(g_early_mutex);
        if (g_early) return {};
        g_early = early;
    }
    auto started = start_thread("login status", [early] {
        // Read before taking the lock; the mutex covers only the hand-over of the answer.
        LoginStatus answer = read_login_status();
        std::lock_guard lock(early->mutex);
        early->answer = std::move(answer);
        early->done = true;
        early->done_signal.notify_all();
    });
    if (!started) {
        {
            std::lock_guard lock(g_early_mutex);
            // The slot may already be empty or hold a later start's read, which must stay.
            if (g_early == early) g_early.reset();
        }
        // A question that took it already reads the store itself.
        std::lock_guard lock(early->mutex);
        early->answer = std::unexpected(started.error());
        early->done = true;
        early->done_signal.notify_all();
    }
    return started;
}

}  // namespace quarn::account
