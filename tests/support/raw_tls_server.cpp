/*
 * Serves scripted answers from one background thread, one connection at a time, so a connection
 * that is held open keeps later ones waiting. Two pipes carry the orders from the test's thread:
 * one stops the server, the other releases a pending reset. Their bytes are never read back, so an
 * order stays in force for every later wait.
 */
#include "support/raw_tls_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quarn::testkit {

RawTlsServer::RawTlsServer(const TestCertificates& tls, Script script) : m_script(std::move(script)) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, tls.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, tls.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("raw tls server: certificate not usable");
    m_ctx = ctx;

    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0 here, so the system picks a free port at bind and getsockname writes it
    // back into addr.
    socklen_t len = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(m_stop, O_CLOEXEC) != 0 || ::pipe2(m_go, O_CLOEXEC) != 0)
        throw std::runtime_error("raw tls server: listen failed");
    m_port = ntohs(addr.sin_port);
    // Started last, because serve() uses the listener and both pipes straight away.
    m_thread = std::thread([this] { serve(); });
}

RawTlsServer::~RawTlsServer() {
    (void)!::write(m_stop[1], "x", 1);
    // The join comes before the closes and SSL_CTX_free, as the thread uses all of these until it
    // ends.
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_listen, m_stop[0], m_stop[1], m_go[0], m_go[1]})
        if (fd >= 0) ::close(fd);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

void RawTlsServer::reset() {
    (void)!::write(m_go[1], "x", 1);
}

// True when the server is stopping; otherwise waits for `fd` to be readable (or only for the stop
// when fd is -1) for at most timeout_ms (-1: without limit).
bool RawTlsServer::wait_for_stop(int fd, int timeout_ms) const {
    pollfd fds[2] = {{m_stop[0], POLLIN, 0}, {fd, POLLIN, 0}};
    ::poll(fds, fd >= 0 ? 2 : 1, timeout_ms);
    // False covers both a time-out and a readable fd; only the stop pipe gives true.
    return (fds[0].revents & POLLIN) != 0;
}

void RawTlsServer::serve() {
    while (!wait_for_stop(m_listen, -1)) {
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Counted before the handshake, so connections() includes clients that never complete it.
        ++m_connections;
        answer(fd);
        ::close(fd);
    }
}

void RawTlsServer::answer(int fd) {
    if (m_script.end == End::no_tls) {
        wait_for_stop(-1, -1);
        return;
    }
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::string request;
        char buffer[4096];
        // Reads up to the blank line that ends the request's headers, even when it is split over
        // several reads. A client that stops earlier still gets the scripted bytes.
        while (request.find("\r\n\r\n") == std::string::npos) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        SSL_write(ssl, m_script.bytes.data(), static_cast<int>(m_script.bytes.size()));
        switch (m_script.end) {
            case End::close:
                SSL_shutdown(ssl);
                break;
            case End::reset: {
                // Returns on reset() or on the stop. As the go byte stays in the pipe, a reset()
                // called before this point works as well.
                wait_for_stop(m_go[0], -1);
                // With a linger time of 0, the close in serve() sends a reset instead of an
                // orderly end.
                linger hard{.l_onoff = 1, .l_linger = 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                break;
            }
            case End::stall:
                wait_for_stop(-1, -1);
                break;
            case End::no_tls:
                break;
        }
    }
    SSL_free(ssl);
    // OpenSSL's error queue belongs to the thread, so leftovers would otherwise be seen by the
    // next connection.
    ERR_clear_error();
}

}  // namespace quarn::testkit
