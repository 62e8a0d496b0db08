#include "bridge/http_server.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "platform/log.hpp"

namespace quarn::bridge {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// The state the accept thread, the connection threads and the owner share; a connection thread that
// outlives stop() keeps it alive.
struct HttpServer::Shared {
    ServerLimits limits{};
    Router router{};
    net::io_context accept_io{1};
    tcp::acceptor acceptor{accept_io};
    std::thread accept_thread{};

    std::mutex mutex{};
    std::condition_variable changed{};
    bool stopping = false;
    // Client sockets by connection: stop() shuts them down, never closes them, so a descriptor cannot be
    // reused under its thread. A thread leaves the map before it closes its socket.
    std::map<std::uint64_t, int> clients{};
    std::uint64_t next_client = 0;
    unsigned active = 0;
};

namespace {

using Shared = HttpServer::Shared;
using Clock = std::chrono::steady_clock;

constexpr std::string_view busy_answer =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Runs the connection's own handlers until `done`; the deadline's timer ends a stuck one.
template <typename Done>
void run_until(net::io_context& io, Done done) {
    while (!done()) {
        if (io.stopped()) io.restart();
        if (io.run_one() == 0) return;
    }
}

// A descriptor the socket could not take stays open here: the connection closes it once it has left the
// registry (see Shared::clients).
tcp::socket adopt(net::io_context& io, int fd) {
    tcp::socket socket(io);
    beast::error_code ec;
    socket.assign(tcp::v4(), fd, ec);
    return socket;
}

HttpAnswer bare(int status) {
    return {.status = status};
}

class Connection {
public:
    Connection(std::shared_ptr<Shared> shared, std::uint64_t id, int fd)
        : m_shared(std::move(shared)), m_id(id), m_fd(fd), m_socket(adopt(m_io, fd)) {}

    // Leaves the registry before the socket closes (see Shared::clients).
    ~Connection() {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->clients.erase(m_id);
        }
        m_timer.cancel();
        beast::error_code ignored;
        if (m_socket.is_open())
            m_socket.close(ignored);
        else
            ::close(m_fd);
    }

    void serve() {
        if (!m_socket.is_open()) return;
        arm(Clock::now() + m_shared->limits.request_deadline);
        beast::flat_buffer buffer(m_shared->limits.header_bytes + m_shared->limits.body_bytes + 8 * 1024);
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(m_shared->limits.header_bytes));
        // The declared length is judged after routing: an unpaired request is refused before its body
        // counts at all. Chunked bodies are held to the limit as they arrive. (No limit is the largest
        // one: an empty optional compares below every length in this Boost.)
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());

        beast::error_code ec;
        bool done = false;
        http::async_read_header(m_socket, buffer, parser, [&](beast::error_code e, std::size_t) {
            ec = e;
            done = true;
        });
        run_until(m_io, [&] { return done; });
        if (!done) return;
        if (ec) {
            if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
                answer(bare(431));
            else if (!m_expired && ec != http::error::end_of_stream && ec != net::error::eof)
                answer(bare(400));
            return;
        }

        RequestHead head = make_head(parser.get());
        if (head.headers.size() > m_shared->limits.header_count) return answer(bare(431));
        head.content_length = parser.content_length() ? std::optional<std::size_t>(*parser.content_length())
                                                       : std::nullopt;
        Routed routed = m_shared->router(head);
        if (routed.answer || !routed.with_body) return answer(routed.answer ? *routed.answer : bare(500));

        if (head.content_length && *head.content_length > m_shared->limits.body_bytes) return answer(bare(413));
        parser.body_limit(m_shared->limits.body_bytes);
        if (!parser.is_done()) {
            done = false;
            http::async_read(m_socket, buffer, parser, [&](beast::error_code e, std::size_t) {
                ec = e;
                done = true;
            });
            run_until(m_io, [&] { return done; });
            if (!done) return;
            if (ec == http::error::body_limit || ec == http::error::buffer_overflow) return answer(bare(413));
            if (ec) return;
        }
        answer(routed.with_body(std::move(parser.get().body())));
    }

private:
    // Past the deadline the socket is shut down (not closed: see Shared::clients), which ends the
    // operation in progress and every later one.
    void arm(Clock::time_point deadline) {
        m_timer.expires_at(deadline);
        m_timer.async_wait([this](beast::error_code ec) {
            if (ec) return;
            m_expired = true;
            beast::error_code ignored;
            m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    RequestHead make_head(const http::request<http::string_body>& request) const {
        RequestHead head;
        auto method = request.method_string();
        auto target = request.target();
        head.method.assign(method.data(), method.size());
        head.target.assign(target.data(), target.size());
        for (const auto& field : request) {
            auto name = field.name_string();
            auto value = field.value();
            head.headers.emplace_back(lower({name.data(), name.size()}), std::string(value.data(), value.size()));
        }
        beast::error_code ec;
        auto remote = m_socket.remote_endpoint(ec);
        if (!ec) head.peer = remote.address().to_string();
        return head;
    }

    void answer(const HttpAnswer& out) {
        http::response<http::string_body> response{static_cast<http::status>(out.status), 11};
        if (!out.content_type.empty()) response.set(http::field::content_type, out.content_type);
        for (const auto& [name, value] : out.headers) response.set(name, value);
        response.body() = out.body;
        response.keep_alive(false);
        response.prepare_payload();
        arm(Clock::now() + m_shared->limits.request_deadline);
        bool done = false;
        http::async_write(m_socket, response, [&](beast::error_code, std::size_t) { done = true; });
        run_until(m_io, [&] { return done; });
        beast::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
    }

    std::shared_ptr<Shared> m_shared;
    std::uint64_t m_id;
    int m_fd;
    net::io_context m_io{1};
    tcp::socket m_socket;
    net::steady_timer m_timer{m_io};
    bool m_expired = false;
};

void connection_ended(Shared& shared) {
    std::lock_guard lock(shared.mutex);
    --shared.active;
    shared.changed.notify_all();
}

// Above the cap the peer hears so at once, and nothing of its request is read.
void refuse_busy(tcp::socket& socket) {
    beast::error_code ignored;
    socket.non_blocking(true, ignored);
    (void)::send(socket.native_handle(), busy_answer.data(), busy_answer.size(), MSG_NOSIGNAL);
    socket.close(ignored);
}

void hand_over(const std::shared_ptr<Shared>& shared, tcp::socket socket) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopping || shared->active >= shared->limits.connections) {
            refuse_busy(socket);
            return;
        }
        ++shared->active;
        id = shared->next_client++;
        shared->clients.emplace(id, socket.native_handle());
    }
    int fd = socket.release();
    try {
        std::thread([shared, id, fd] {
            try {
                Connection(shared, id, fd).serve();
            } catch (const std::exception& e) {
                log::line("bridge", std::string("request failed: ") + e.what());
            } catch (...) {
                log::line("bridge", "request failed");
            }
            connection_ended(*shared);
        }).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard lock(shared->mutex);
            shared->clients.erase(id);
        }
        ::close(fd);
        connection_ended(*shared);
    }
}

void accept_next(const std::shared_ptr<Shared>& shared) {
    shared->acceptor.async_accept([shared](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !shared->acceptor.is_open()) return;
        if (!ec) hand_over(shared, std::move(socket));
        accept_next(shared);
    });
}

}  // namespace

std::vector<std::string_view> RequestHead::values(std::string_view lower_name) const {
    std::vector<std::string_view> out;
    for (const auto& [name, value] : headers)
        if (name == lower_name) out.push_back(value);
    return out;
}

HttpServer::HttpServer(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

HttpServer::~HttpServer() {
    stop();
}

Result<std::unique_ptr<HttpServer>> HttpServer::bind(const std::string& address, std::uint16_t port,
                                                     ServerLimits limits, Router router) {
    auto shared = std::make_shared<Shared>();
    shared->limits = limits;
    shared->router = std::move(router);
    beast::error_code ec;
    auto ip = net::ip::make_address(address, ec);
    if (ec) return fail(address + ": " + ec.message());
    tcp::endpoint endpoint(ip, port);
    auto& acceptor = shared->acceptor;
    auto where = address + ":" + std::to_string(port) + ": ";
    if (acceptor.open(endpoint.protocol(), ec); ec) return fail(where + ec.message());
    if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return fail(where + ec.message());
    if (acceptor.bind(endpoint, ec); ec) return fail(where + ec.message());
    if (acceptor.listen(net::socket_base::max_listen_connections, ec); ec) return fail(where + ec.message());
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(shared)));
}

Result<void> HttpServer::start() {
    accept_next(m_shared);
    try {
        m_shared->accept_thread = std::thread([shared = m_shared] { shared->accept_io.run(); });
    } catch (const std::system_error& e) {
        beast::error_code ignored;
        m_shared->acceptor.close(ignored);
        return fail(e.what());
    }
    return {};
}

void HttpServer::stop(std::chrono::milliseconds grace) {
    auto& shared = *m_shared;
    {
        std::lock_guard lock(shared.mutex);
        shared.stopping = true;
        for (auto [id, fd] : shared.clients) ::shutdown(fd, SHUT_RDWR);
    }
    if (shared.accept_thread.joinable()) {
        net::post(shared.accept_io, [&shared] {
            beast::error_code ignored;
            shared.acceptor.close(ignored);
        });
        shared.accept_thread.join();
    }
    beast::error_code ignored;
    shared.acceptor.close(ignored);
    std::unique_lock lock(shared.mutex);
    shared.changed.wait_for(lock, grace, [&] { return shared.active == 0; });
}

}  // namespace quarn::bridge
