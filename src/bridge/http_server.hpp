// http_server.hpp — a small HTTP/1.1 server for a listener that anyone on the network can reach.
// Every connection carries one request and is served on its own thread, up to a cap; a connection
// above the cap is refused at once. Request line and headers, and the body, are parsed with limits
// while they are read, and the whole request must arrive before a deadline, so neither a flood nor a
// slow peer can hold memory or a worker. The router sees the head before any body is read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn::bridge {

struct HttpAnswer {
    int status = 200;
    std::string content_type{};
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};  // beyond Content-Type
};

struct RequestHead {
    std::string method{};
    std::string target{};  // as sent, undecoded
    // In arrival order; names in lower case.
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string peer{};  // the client's address, dotted decimal
    std::optional<std::size_t> content_length{};

    std::vector<std::string_view> values(std::string_view lower_name) const;
};

// What the router makes of a head: an answer now, or the body is read (within the limit) and handed on.
struct Routed {
    std::optional<HttpAnswer> answer{};
    std::function<HttpAnswer(std::string body)> with_body{};

    static Routed now(HttpAnswer answer) { return {.answer = std::move(answer)}; }
};

// Runs on the connection's thread; several run at once.
using Router = std::function<Routed(const RequestHead&)>;

struct ServerLimits {
    std::size_t header_bytes = 16 * 1024;  // request line and headers
    std::size_t header_count = 64;
    std::size_t body_bytes = 64 * 1024;
    unsigned connections = 16;
    // From the first byte of a connection until its whole request is read; writing the answer gets as long.
    std::chrono::milliseconds request_deadline{10'000};
};

class HttpServer {
public:
    // Binds `address`:`port` (address reuse only, so a restart binds past TIME_WAIT while no other
    // socket can share the port) and listens. Fails with the cause.
    [[nodiscard]] static Result<std::unique_ptr<HttpServer>> bind(const std::string& address, std::uint16_t port,
                                                                  ServerLimits limits, Router router);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Starts accepting on a thread of its own.
    [[nodiscard]] Result<void> start();

    // Closes the listener and every client connection, and waits up to `grace` for the connection
    // threads; one still inside the router finishes by itself and can no longer answer. The port is
    // free when this returns.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(500));

    struct Shared;

private:
    explicit HttpServer(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> m_shared;
};

}  // namespace quarn::bridge
