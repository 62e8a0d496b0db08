// fake_relay.hpp — a relay service on 127.0.0.1 for the cloud relay client: a Beast WebSocket server,
// plain or over TLS with a test certificate. It records every upgrade's request target, every text
// frame and pong a client sends and whether each connection has ended; the test sends text and pings
// to the newest connection or closes it. Runs until destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_http_server.hpp"

namespace quarn::testkit {

class FakeRelay {
public:
    FakeRelay();                                      // ws://
    explicit FakeRelay(const TestCertificates& tls);  // wss://
    ~FakeRelay();
    FakeRelay(const FakeRelay&) = delete;
    FakeRelay& operator=(const FakeRelay&) = delete;

    std::uint16_t port() const { return m_port; }
    // "ws://HOST:PORT/_relay" (wss:// over TLS).
    std::string base(const std::string& host = "127.0.0.1") const;

    // The request targets of the accepted upgrades, oldest first.
    std::vector<std::string> targets() const;
    std::size_t connections() const;
    // Connections that ended, by the client or the server.
    std::size_t ended() const;
    // Text frames the clients sent, oldest first, over every connection.
    std::vector<std::string> received() const;
    std::vector<std::string> pongs() const;

    // Each waits up to ten seconds for the count and answers whether it was reached.
    bool wait_connections(std::size_t count) const;
    bool wait_ended(std::size_t count) const;
    bool wait_received(std::size_t count) const;
    bool wait_pongs(std::size_t count) const;

    // To the newest connection; nothing when it has ended.
    void send_text(const std::string& text);
    void send_ping(const std::string& payload);
    // Short text frames (under 126 bytes each) in one write, so they arrive in one segment.
    void send_together(const std::vector<std::string>& texts);
    // A close frame from the service.
    void close();

    struct Shared;
    struct Channel;

private:
    void start();

    bool m_tls = false;
    std::uint16_t m_port = 0;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace quarn::testkit
