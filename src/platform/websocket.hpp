// websocket.hpp — a blocking WebSocket client for one connection at a time, ws:// or wss://.
// Over TLS the server's certificate must chain to the system's roots (or the given ones) and name the
// host asked for; the host name also goes out as the server name.
// Every wait is bounded: opening, sending and closing by their time-outs, reading by the caller's limit.
// Pings are answered without the caller's help, yet a ping or pong that arrives is still reported as
// a frame of its own, in the order it came, so a caller that expects text can tell.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::websocket {

struct Url {
    bool tls = false;    // wss://
    std::string host{};  // lower case, IPv6 without brackets
    std::uint16_t port = 0;
    std::string target{};  // path and query, "/" at least; the fragment dropped

    bool same_origin(const Url& other) const { return tls == other.tls && host == other.host && port == other.port; }
};

// A ws:// or wss:// address; user information in it is refused, as is a missing host or a bad port.
[[nodiscard]] Result<Url> parse_url(std::string_view text);

struct OpenOptions {
    // For each attempt as a whole: name lookup, connect and upgrade.
    std::chrono::milliseconds timeout{10'000};
    // Redirect answers to the upgrade that are followed; each must stay on the origin first asked.
    unsigned max_redirects = 3;
    std::chrono::milliseconds send_timeout{10'000};
    std::chrono::milliseconds close_timeout{2'000};
    // wss://: roots to trust instead of the system's (tests, pinned deployments).
    std::optional<std::filesystem::path> ca_file{};
    // Asked between the steps of an attempt and while waiting in one (every few tens of milliseconds,
    // from the opening thread); true ends the attempt at once, before anything more is sent.
    std::function<bool()> cancelled{};
};

enum class FrameKind { text, binary, ping, pong };

struct Frame {
    FrameKind kind = FrameKind::text;
    std::string payload{};
};

// Not thread-safe: one thread uses a connection at a time. Dropping it without close() ends the TCP
// connection without a closing handshake.
class Connection {
public:
    // Fails with the cause: a bad or unsupported address, lookup, connect, a refused upgrade, a
    // redirect off the origin or too many of them, the time-out, or the caller's cancel.
    [[nodiscard]] static Result<Connection> open(std::string_view url, const OpenOptions& options = {});

    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    ~Connection();

    [[nodiscard]] Result<void> send_text(std::string_view text);

    // The next frame within `limit`. A time-out leaves the connection usable and the pending read in
    // place, so nothing that arrives later is lost. A closed or broken connection fails, and so does
    // every later call.
    [[nodiscard]] Result<Frame> read(std::chrono::milliseconds limit);

    // True until the connection failed, timed out sending or was closed.
    bool is_open() const;

    // The closing handshake, bounded by the close time-out; failures only end the connection.
    void close();

    // Ends the connection from any thread: the peer sees it close, and a read or send in progress,
    // like every later one, fails at once. Harmless after the connection has gone.
    std::function<void()> breaker() const;

    struct Impl;

private:
    explicit Connection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace quarn::websocket
