// local_server.hpp — the bridge's HTTP server on port 8777 of every interface, for a phone on the
// same network: the phone page for anyone, and behind the pairing code the conversation of the Codex
// window (read and typed through the DevTools driver). Bounded against the network it listens on:
// limits while parsing, a deadline per request, a cap on connections served at once, and a stop that
// closes every client (see http_server.hpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_state.hpp"
#include "bridge/cdp.hpp"
#include "bridge/http_server.hpp"
#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::bridge {

inline constexpr std::uint16_t bridge_port = 8777;
// Larger bodies are refused before the send route, and so before DevTools, is reached.
inline constexpr std::size_t max_body_bytes = 64 * 1024;
inline constexpr std::size_t max_header_count = 64;
inline constexpr std::size_t max_header_bytes = 16 * 1024;  // request line and headers
inline constexpr unsigned max_connections = 16;

inline constexpr std::string_view start_timeout_error = "timeout: 无法开启 Codex 调试端口（重启 Codex 超时），请重试";
inline constexpr std::string_view start_no_codex_error = "no_codex: 未检测到 Codex —— 手机遥控需要 Codex";
inline constexpr std::string_view start_lock_error = "lock";
// Followed by the cause.
inline constexpr std::string_view start_server_error_prefix = "LAN server 起不来: ";

// The answer of bridge_start, bridge_stop and bridge_status.
struct BridgeStatus {
    bool running = false;
    std::optional<std::string> url{};  // while running with a LAN address
    std::optional<std::string> pair_code{};
    bool codex_cdp = false;

    json::Record to_json() const;
};

struct BridgeSettings {
    CdpSettings cdp{};
    // Whole Unix seconds for the lock; empty: the system clock.
    std::function<std::uint64_t()> now{};
    // Empty: lan_ip() over the system's interfaces.
    std::function<std::optional<std::string>()> lan_address{};
    // From a connection's first byte until its whole request is read; the answer's write gets as long.
    std::chrono::milliseconds request_deadline{10'000};
};

// Makes DevTools reachable (may restart Codex), makes a new code, clears the count and the lock, binds
// 0.0.0.0:8777 and starts the request loop. While running it changes nothing and answers the status.
// Fails with one of the start texts above; a bind failure keeps the new code.
[[nodiscard]] Result<BridgeStatus> start(const BridgeSettings& settings = {});

// Clears RUNNING, closes the listener and every client connection and returns within a second, the
// port free. A request already typing into Codex finishes without an answer. Keeps the code and any
// lock. Does nothing when no server runs.
void stop();

// Reads the state, asks for the LAN address only while running and probes DevTools (up to 0.8 s).
BridgeStatus status(const BridgeSettings& settings = {});

// `body` with `status` as "application/json".
HttpAnswer json_resp(std::string body, int status);

}  // namespace quarn::bridge
