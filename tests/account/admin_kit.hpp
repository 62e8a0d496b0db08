// admin_kit.hpp — an account world with a scripted admin server and the host that revocations reach.
#pragma once

#include <string>
#include <vector>

#include "account/commands.hpp"
#include "account_kit.hpp"
#include "commands/activity_log.hpp"
#include "platform/thread.hpp"
#include "shell/app_globals.hpp"
#include "support/fake_host.hpp"
#include "support/fake_http_server.hpp"

namespace quarn::testkit {

inline constexpr const char* refresh_path = "/api/v1/auth/refresh";

// The process keeps the first application handle it is given, so every test shares this one.
inline std::shared_ptr<FakeHost> shared_app_host() {
    static auto host = [] {
        auto made = std::make_shared<FakeHost>();
        shell::set_app_handle(made);
        return made;
    }();
    return host;
}

struct AdminWorld : AccountWorld {
    FakeAdminServer admin;
    std::shared_ptr<FakeHost> host = shared_app_host();
    std::size_t revoked_before = host->emitted("session-revoked").size();

    AdminWorld() {
        home.env().unset("QUARN_MODELS_INTERACTION_MODE");
        (void)store->set("device_id", "device-0123456789abcdef");
    }
    void sign_in(const std::string& access, const std::string& refresh) {
        (void)store->set("access_token", access);
        (void)store->set("refresh_token", refresh);
    }
    std::vector<std::string> activity_lines() const {
        return read_lines(home.codex_home() / shell::activity_file_name);
    }
    std::size_t revocations() const { return host->emitted("session-revoked").size() - revoked_before; }
};

// An admin world whose account commands run through the real dispatcher; commands that run on their
// own thread are waited for before the world goes.
struct CommandWorld : AdminWorld {
    shell::CommandHandlers handlers;
    std::shared_ptr<FakeHost> page = std::make_shared<FakeHost>();
    CommandWorld() { account::bind_commands(handlers); }
    ~CommandWorld() { (void)wait_for_started_threads(std::chrono::seconds(10)); }
};

}  // namespace quarn::testkit
