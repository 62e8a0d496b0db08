// raw_tls_server.hpp — a TLS listener on 127.0.0.1 that answers every connection with scripted raw
// bytes and then ends it the scripted way: for answers no well-behaved server gives (a bad
// Content-Length, a body cut short, a reset, a stall, a handshake that never comes).
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "support/fake_http_server.hpp"

namespace quarn::testkit {

class RawTlsServer {
public:
    enum class End {
        close,   // a clean TLS close
        reset,   // once reset() is called, a TCP reset without a TLS close
        stall,   // nothing more until the server is destroyed
        no_tls,  // accepts the connection but never answers the handshake
    };
    struct Script {
        std::string bytes{};  // the whole answer: status line, headers, body
        End end = End::close;
    };

    RawTlsServer(const TestCertificates& tls, Script script);
    ~RawTlsServer();
    RawTlsServer(const RawTlsServer&) = delete;
    RawTlsServer& operator=(const RawTlsServer&) = delete;

    int port() const { return m_port; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    std::string url(const std::string& path) const { return origin() + path; }
    int connections() const { return m_connections.load(); }
    // Sends the reset of End::reset. The bytes must have been read by then: a reset makes the
    // receiving side drop what it has not read yet.
    void reset();

private:
    void serve();
    void answer(int fd);
    bool wait_for_stop(int fd_or_minus_one, int timeout_ms) const;

    Script m_script;
    void* m_ctx = nullptr;  // SSL_CTX
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    int m_go[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

}  // namespace quarn::testkit
