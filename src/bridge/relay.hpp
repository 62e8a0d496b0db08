// relay.hpp — the cloud relay client: one outgoing WebSocket to the organisation's relay service, over
// which the user's phone sends commands that are typed into the Codex app. The app only connects out.
// The access token rides in the address's query, so that address goes only over TLS (or to loopback
// for local services and tests) and is never written to a log.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/cdp.hpp"
#include "platform/base/result.hpp"

namespace quarn::bridge {

inline constexpr std::string_view relay_platform = "macos";
inline constexpr std::string_view relay_not_signed_in_error = "未登录";
inline constexpr char relay_base_variable[] = "QUARN_RELAY_BASE";
// A command's text is held to the phone bridge's body cap; a longer one is answered with this error.
inline constexpr std::size_t relay_max_text_bytes = 64 * 1024;
inline constexpr std::string_view relay_text_too_long_error = "text too long";

// Tests point the typing at a fake page, trust their own CA and shorten the waits.
struct RelaySettings {
    CdpSettings cdp{};
    // Roots to trust instead of the system's.
    std::optional<std::filesystem::path> ca_file{};
    // The wait between connection attempts is ten of these steps; each ends early once stopped.
    std::chrono::milliseconds retry_step{1000};
    // Empty: a real sleep.
    std::function<void(std::chrono::milliseconds)> sleep{};
};

// QUARN_RELAY_BASE as it is (also when empty), else wss:// on the built-in admin server's host, "/_relay".
std::string relay_base();

// The token may only travel over wss://, or over ws:// to loopback.
[[nodiscard]] Result<void> check_relay_base(std::string_view base);

// The base without its trailing "/", then "/ws" and the query, every value percent-encoded.
std::string relay_url(std::string_view base, std::string_view token, std::string_view device_id,
                      std::string_view device_name, std::string_view platform);

// Starts the relay loop on its own thread unless one is running; a call while running changes nothing.
void relay_start(std::string base, std::string token, std::string device_id, std::string device_name,
                 std::string platform, RelaySettings settings = {});

// The command: the stored token, Codex's DevTools port (its outcome does not matter), then the loop.
// Fails without a token, with the store's error, or for a base the token must not go to.
[[nodiscard]] Result<void> relay_start_command(const RelaySettings& settings = {});

}  // namespace quarn::bridge
