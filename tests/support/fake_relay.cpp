/*
 * Runs a WebSocket server on one I/O thread while the test calls in from its own. A connection
 * passes through accept, a TLS handshake if a certificate was given, the HTTP upgrade and then a
 * read loop until an error ends it. What happens on the way is recorded in shared state under a
 * mutex, and a condition variable wakes the waiting test. In the other direction the test's sends
 * are posted to the I/O thread, so a session's own fields need no lock.
 */
#include "support/fake_relay.hpp"

#include <deque>
#include <functional>
#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace quarn::testkit {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// One connection's side the test talks to; its operations run on the server's one I/O thread.
struct FakeRelay::Channel {
    virtual ~Channel() = default;
    virtual void send(std::string text) = 0;
    virtual void ping(std::string payload) = 0;
    virtual void close() = 0;
    virtual void raw(std::string bytes) = 0;
};

// The mutex guards the fields from `targets` to `newest`. Once the thread runs, the acceptor is
// used on that thread only.
struct FakeRelay::Shared {
    std::unique_ptr<net::ssl::context> tls{};  // outlives the sessions, which end with the I/O context
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    mutable std::mutex mutex{};
    mutable std::condition_variable changed{};
    std::vector<std::string> targets{};
    std::vector<std::string> received{};
    std::vector<std::string> pongs{};
    std::size_t ended = 0;
    // Set once an upgrade is accepted and kept after the connection ends. Declared after `ioc` so
    // that it is released first, since the session's socket belongs to that context.
    std::shared_ptr<Channel> newest{};

    // Every change to the guarded fields goes through here, so no waiter misses one. `change` runs
    // with the mutex held and must not lock it again.
    template <typename F>
    void record(F change) {
        std::lock_guard lock(mutex);
        change();
        changed.notify_all();
    }

    // `reached` is evaluated under the lock and before the first sleep, so a count reached earlier
    // returns at once.
    template <typename F>
    bool wait(F reached) const {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, reached);
    }
};

namespace {

// `Next` is the layer below the WebSocket: a TCP stream or TLS over one. Pending handlers hold a
// shared pointer to the session, which keeps it alive between operations, so it has to be created
// with make_shared.
template <typename Next>
class Session : public FakeRelay::Channel, public std::enable_shared_from_this<Session<Next>> {
public:
    // The server outlives every session: they end with its I/O context.
    template <typename... Args>
    Session(FakeRelay::Shared* shared, Args&&... args) : m_shared(shared), m_stream(std::forward<Args>(args)...) {}

    ws::stream<Next>& stream() { return m_stream; }

    // Beast allows one message write at a time, so the front of the queue is the one in flight.
    // Sending A and then B makes the size 1, which starts A, and then 2, which leaves B for A's
    // handler to start.
    void send(std::string text) override {
        m_out.push_back({false, std::move(text)});
        if (m_out.size() == 1) write_next();
    }

    void ping(std::string payload) override {
        m_out.push_back({true, std::move(payload)});
        if (m_out.size() == 1) write_next();
    }

    // The bytes go out beside the WebSocket layer; nothing else may be writing then.
    void raw(std::string bytes) override {
        // The handler owns the bytes, because net::buffer only points at them and the write
        // outlasts this call.
        auto data = std::make_shared<std::string>(std::move(bytes));
        net::async_write(m_stream.next_layer(), net::buffer(*data),
                         [self = this->shared_from_this(), data](beast::error_code, std::size_t) {});
    }

    // Starts the closing handshake only. The pending read then fails, and that is what counts the
    // connection as ended.
    void close() override {
        if (m_done) return;
        m_stream.async_close(ws::close_code::normal, [self = this->shared_from_this()](beast::error_code) {});
    }

private:
    struct Out {
        bool ping = false;
        std::string data{};
    };

    void write_next() {
        if (m_done || m_out.empty()) return;
        auto self = this->shared_from_this();
        // The entry stays queued until its write completes, as the buffer points into it. A
        // deque's push_back leaves this reference valid.
        Out& next = m_out.front();
        auto after = [self](beast::error_code ec, auto&&...) {
            // After an error the chain stops here and the entries behind this one are not written
            // by it.
            self->m_out.pop_front();
            if (ec) return;
            self->write_next();
        };
        if (next.ping) {
            // c_str ends the payload at its first null byte, and a ping carries at most 125 bytes.
            m_stream.async_ping(ws::ping_data(next.data.c_str()), [after](beast::error_code ec) { after(ec); });
        } else {
            m_stream.text(true);
            m_stream.async_write(net::buffer(next.data), after);
        }
    }

public:
    // Reads the upgrade request itself so that its target is recorded, then accepts it.
    void accept_recording() {
        auto self = this->shared_from_this();
        // Pongs arrive through this callback during a read, not as messages, so it is set before
        // reading starts. It captures `shared` and not `self`: a session stored inside its own
        // stream would never be freed.
        m_stream.control_callback([shared = m_shared](ws::frame_type kind, beast::string_view payload) {
            if (kind == ws::frame_type::pong)
                shared->record([&] { shared->pongs.emplace_back(payload.data(), payload.size()); });
        });
        beast::http::async_read(m_stream.next_layer(), m_request_buffer, m_request,
                                [self](beast::error_code ec, std::size_t) {
                                    if (ec) return self->finish();
                                    self->m_stream.async_accept(self->m_request, [self](beast::error_code ec) {
                                        if (ec) return self->finish();
                                        // Target and `newest` change under one lock, so once
                                        // wait_connections returns, a send finds this connection
                                        // or a later one.
                                        self->m_shared->record([&] {
                                            self->m_shared->targets.emplace_back(self->m_request.target());
                                            self->m_shared->newest = self;
                                        });
                                        self->read_next();
                                    });
                                });
    }

private:
    void read_next() {
        auto self = this->shared_from_this();
        m_stream.async_read(m_buffer, [self](beast::error_code ec, std::size_t) {
            if (ec) return self->finish();
            // Binary messages are read and dropped without being recorded.
            if (self->m_stream.got_text()) {
                std::string text = beast::buffers_to_string(self->m_buffer.data());
                self->m_shared->record([&] { self->m_shared->received.push_back(std::move(text)); });
            }
            // A read appends to the buffer, so without this the next text would begin with the
            // previous one.
            self->m_buffer.consume(self->m_buffer.size());
            self->read_next();
        });
    }

    // `m_done` makes a session count as ended once. A failed upgrade counts too, though it never
    // added a target, so `ended` can exceed the number of connections.
    void finish() {
        if (m_done) return;
        m_done = true;
        beast::get_lowest_layer(m_stream).close();
        m_shared->record([&] { ++m_shared->ended; });
    }

    FakeRelay::Shared* m_shared;
    ws::stream<Next> m_stream;
    beast::flat_buffer m_buffer{};
    beast::flat_buffer m_request_buffer{};
    beast::http::request<beast::http::string_body> m_request{};
    std::deque<Out> m_out{};
    bool m_done = false;
};

void accept_next(FakeRelay::Shared* shared) {
    shared->acceptor.async_accept([shared](beast::error_code ec, tcp::socket socket) {
        if (ec) return;
        if (shared->tls) {
            auto session = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                shared, beast::tcp_stream(std::move(socket)), *shared->tls);
            session->stream().next_layer().async_handshake(net::ssl::stream_base::server,
                                                           [session, shared](beast::error_code ec) {
                                                               // A client that rejects the certificate ends up
                                                               // here, so a test can wait for the refusal with
                                                               // wait_ended. The socket closes when the last
                                                               // reference to the session goes.
                                                               if (ec) {
                                                                   shared->record([&] { ++shared->ended; });
                                                                   return;
                                                               }
                                                               session->accept_recording();
                                                           });
        } else {
            auto session = std::make_shared<Session<beast::tcp_stream>>(shared, std::move(socket));
            session->accept_recording();
        }
        // Runs while the new session's handshake is still pending, so a slow client does not hold
        // up the next.
        accept_next(shared);
    });
}

}  // namespace

FakeRelay::FakeRelay() : m_shared(std::make_shared<Shared>()) {
    start();
}

// The TLS context is complete before start, because accepting reads it on the I/O thread. An
// unreadable file throws here, while there is no thread to join yet.
FakeRelay::FakeRelay(const TestCertificates& tls) : m_tls(true), m_shared(std::make_shared<Shared>()) {
    m_shared->tls = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    m_shared->tls->use_certificate_chain_file(tls.cert_file.string());
    m_shared->tls->use_private_key_file(tls.key_file.string(), net::ssl::context::pem);
    start();
}

void FakeRelay::start() {
    tcp::endpoint at(net::ip::make_address("127.0.0.1"), 0);
    m_shared->acceptor.open(at.protocol());
    m_shared->acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_shared->acceptor.bind(at);
    m_shared->acceptor.listen();
    // Port 0 lets the system choose, so the real number is known only after bind.
    m_port = m_shared->acceptor.local_endpoint().port();
    // The first accept must be pending before the thread starts: run returns at once when the
    // context has no work.
    accept_next(m_shared.get());
    m_thread = std::thread([shared = m_shared] { shared->ioc.run(); });
}

// Stopping makes run return without waiting for open connections. The join has to follow, since
// destroying a joinable std::thread terminates the process.
FakeRelay::~FakeRelay() {
    m_shared->ioc.stop();
    m_thread.join();
}

std::string FakeRelay::base(const std::string& host) const {
    return std::string(m_tls ? "wss://" : "ws://") + host + ":" + std::to_string(m_port) + "/_relay";
}

std::vector<std::string> FakeRelay::targets() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->targets;
}

// Counts every upgrade accepted so far, not the connections open now.
std::size_t FakeRelay::connections() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->targets.size();
}

std::size_t FakeRelay::ended() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->ended;
}

std::vector<std::string> FakeRelay::received() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->received;
}

std::vector<std::string> FakeRelay::pongs() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->pongs;
}

// Counts are never reset, so waiting for a reconnect means asking for 2, not for 1 again.
bool FakeRelay::wait_connections(std::size_t count) const {
    return m_shared->wait([&] { return m_shared->targets.size() >= count; });
}

bool FakeRelay::wait_ended(std::size_t count) const {
    return m_shared->wait([&] { return m_shared->ended >= count; });
}

bool FakeRelay::wait_received(std::size_t count) const {
    return m_shared->wait([&] { return m_shared->received.size() >= count; });
}

bool FakeRelay::wait_pongs(std::size_t count) const {
    return m_shared->wait([&] { return m_shared->pongs.size() >= count; });
}

namespace {

// Picks the connection at the time of the call, so one accepted later does not receive the
// message. Returns once the action is posted, before anything is sent; the posted action keeps the
// channel alive.
void on_newest(const std::shared_ptr<FakeRelay::Shared>& shared, std::function<void(FakeRelay::Channel&)> act) {
    std::shared_ptr<FakeRelay::Channel> newest;
    {
        std::lock_guard lock(shared->mutex);
        newest = shared->newest;
    }
    if (!newest) return;
    net::post(shared->ioc, [newest, act = std::move(act)] { act(*newest); });
}

}  // namespace

void FakeRelay::send_text(const std::string& text) {
    on_newest(m_shared, [text](Channel& channel) { channel.send(text); });
}

void FakeRelay::send_ping(const std::string& payload) {
    on_newest(m_shared, [payload](Channel& channel) { channel.ping(payload); });
}

// Builds the frames by hand: "hi" becomes 0x81, 0x02, "h", "i". They bypass the session's write
// queue, so earlier sends must have completed.
void FakeRelay::send_together(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const auto& text : texts) {
        // Lengths up to 125 fit in the second byte; 126 and 127 there announce a longer length
        // field. The throw comes before anything is posted, so no part of the batch goes out.
        if (text.size() >= 126) throw std::invalid_argument("send_together takes short texts only");
        bytes += static_cast<char>(0x81);  // a final text frame, unmasked as a server sends it
        bytes += static_cast<char>(text.size());
        bytes += text;
    }
    on_newest(m_shared, [bytes](Channel& channel) { channel.raw(bytes); });
}

// Returns before the connection is down; wait_ended tells when it is.
void FakeRelay::close() {
    on_newest(m_shared, [](Channel& channel) { channel.close(); });
}

}  // namespace quarn::testkit
