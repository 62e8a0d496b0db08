/*
 * Plays a browser's DevTools endpoint on loopback: plain HTTP requests get the version and target
 * lists, and WebSocket upgrades become page sessions driven by a script. One thread accepts
 * connections and starts a further thread for each, which serves HTTP requests until the
 * connection ends or is upgraded. Settings, counters and recorded sessions are shared with the
 * test under one mutex, which is released around socket reads and writes so that a slow client
 * does not block the others. The destructor shuts the sockets down to wake the threads, then joins
 * them.
 */
#include "support/fake_devtools.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace quarn::testkit {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
using tcp = net::ip::tcp;

// Drops the query, so "/json/list?x=1" is looked up and counted as "/json/list". Without a
// question mark, find gives npos and the whole target stays.
std::string path_of(beast::string_view target) {
    std::string path(target.data(), target.size());
    return path.substr(0, path.find('?'));
}

}  // namespace

PageFrame PageFrame::reply(std::uint64_t id, const nlohmann::json& result) {
    return text(nlohmann::json{{"id", id}, {"result", result}}.dump());
}

PageFrame PageFrame::event(const std::string& method) {
    return text(nlohmann::json{{"method", method}, {"params", nlohmann::json::object()}}.dump());
}

FakeDevtools::FakeDevtools(std::uint16_t port) {
    m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen_fd < 0) throw std::runtime_error("fake devtools: socket failed");
    // Lets a test listen again on a fixed port while connections of an earlier listener are still
    // in TIME_WAIT.
    int one = 1;
    ::setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The failure branch closes the descriptor by hand because the destructor does not run for an
    // object whose constructor throws.
    if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen_fd, 16) != 0 ||
        ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listen_fd);
        throw std::runtime_error("fake devtools: cannot listen on port " + std::to_string(port));
    }
    // With port 0 the kernel picks a free port, and getsockname has just written it into the
    // address. This has to come before page_url(), which puts m_port into the target list.
    m_port = ntohs(address.sin_port);
    m_targets = nlohmann::json::array({{{"type", "page"}, {"webSocketDebuggerUrl", page_url()}}}).dump();
    // By default a command with an id gets a reply with the same id, and anything else, such as
    // the null recorded for invalid JSON, gets no answer.
    m_script = [](const nlohmann::json& command) -> std::vector<PageFrame> {
        if (!command.is_object() || !command.contains("id")) return {};
        return {PageFrame::reply(command["id"].get<std::uint64_t>())};
    };
    // Started last, because a connection may read the targets and the script as soon as the thread
    // runs.
    m_accept_thread = std::thread([this] { accept_loop(); });
}

FakeDevtools::~FakeDevtools() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Wakes the blocked accept and every blocked read; each thread closes its own descriptor.
        ::shutdown(m_listen_fd, SHUT_RDWR);
        // Done under the lock, because serve() takes a descriptor out of the set before its socket
        // closes it. Otherwise the number could already belong to another file.
        for (int fd : m_open_fds) ::shutdown(fd, SHUT_RDWR);
    }
    // The accept thread is joined first, since it is the one that adds to m_connection_threads.
    // After that the list no longer changes and can be walked without the lock.
    m_accept_thread.join();
    for (auto& thread : m_connection_threads) thread.join();
    ::close(m_listen_fd);
}

std::string FakeDevtools::page_url(const std::string& host) const {
    return "ws://" + host + ":" + std::to_string(m_port) + "/devtools/page/fake";
}

void FakeDevtools::set_version_status(int status) {
    std::lock_guard lock(m_mutex);
    m_version_status = status;
}

void FakeDevtools::set_targets(std::string body) {
    std::lock_guard lock(m_mutex);
    m_targets = std::move(body);
}

void FakeDevtools::on_command(PageScript script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void FakeDevtools::redirect(const std::string& path, const std::string& location, int status) {
    std::lock_guard lock(m_mutex);
    m_redirects[path] = {status, location};
}

// Counts plain HTTP requests only; WebSocket upgrades, redirected or not, are not included.
std::size_t FakeDevtools::http_requests(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto found = m_http_requests.find(path);
    return found == m_http_requests.end() ? 0 : found->second;
}

std::vector<nlohmann::json> FakeDevtools::commands() const {
    std::lock_guard lock(m_mutex);
    std::vector<nlohmann::json> out;
    for (const auto& session : m_sessions) out.insert(out.end(), session.commands.begin(), session.commands.end());
    return out;
}

// Waits up to five seconds for the open pages to end, so that their last commands and the closing
// handshake are recorded. If a page is still open after that, the sessions are returned as they
// stand.
std::vector<PageSession> FakeDevtools::sessions() const {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_pages_open == 0; });
    return m_sessions;
}

void FakeDevtools::accept_loop() {
    for (;;) {
        int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(m_mutex);
        // Checked under the same lock that the destructor holds while it stops things. A new
        // connection is therefore either in the set before the shutdown or closed here, and no
        // thread is left blocked on a read.
        if (m_stopping) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) continue;
        m_open_fds.insert(fd);
        m_connection_threads.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeDevtools::serve(int fd) {
    net::io_context ioc;
    tcp::socket socket(ioc);
    beast::error_code ec;
    // From here the socket owns the descriptor. If the assignment fails it does not, so the
    // descriptor is closed by hand and the loop below is skipped.
    socket.assign(tcp::v4(), fd, ec);
    if (ec) ::close(fd);
    // Lives outside the loop because a read may take in bytes of the next request on a kept-alive
    // connection.
    beast::flat_buffer buffer;
    for (bool keep_alive = !ec; keep_alive;) {
        http::request<http::string_body> request;
        http::read(socket, buffer, request, ec);
        if (ec) break;
        std::string path = path_of(request.target());

        std::unique_lock lock(m_mutex);
        if (ws::is_upgrade(request)) {
            // Redirects apply to upgrade requests alone, and a redirected one leaves no session
            // behind.
            if (auto redirect = m_redirects.find(path); redirect != m_redirects.end()) {
                http::response<http::string_body> answer{static_cast<http::status>(redirect->second.first),
                                                         request.version()};
                answer.set(http::field::location, redirect->second.second);
                answer.prepare_payload();
                lock.unlock();
                http::write(socket, answer, ec);
                break;
            }
            // The index is kept instead of a reference, because other connections may append to
            // m_sessions and move its elements. The session is recorded before the handshake, so a
            // failed one still shows up, without commands.
            std::size_t session = m_sessions.size();
            m_sessions.push_back({.path = path});
            ++m_pages_open;
            lock.unlock();

            ws::stream<tcp::socket&> page(socket);
            page.accept(request, ec);
            if (!ec) {
                for (;;) {
                    beast::flat_buffer message;
                    page.read(message, ec);
                    // Only a proper WebSocket close sets the flag; a dropped connection ends the
                    // loop with another error and leaves it false.
                    if (ec == ws::error::closed) {
                        std::lock_guard record(m_mutex);
                        m_sessions[session].closing_handshake = true;
                    }
                    if (ec) break;
                    nlohmann::json command =
                        nlohmann::json::parse(beast::buffers_to_string(message.data()), nullptr, false);
                    // Text that is not valid JSON is recorded as null, so the test can still see
                    // that a message came.
                    if (command.is_discarded()) command = nullptr;
                    PageScript script;
                    {
                        std::lock_guard record(m_mutex);
                        m_sessions[session].commands.push_back(command);
                        // The script is copied and run without the lock, so it may call methods of
                        // this object that take the mutex. A script set meanwhile applies from the
                        // next command.
                        script = m_script;
                    }
                    std::vector<PageFrame> frames;
                    try {
                        // A script that throws sends no frames and the page stays open; an
                        // exception leaving the thread would end the whole test process.
                        frames = script(command);
                    } catch (...) {
                    }
                    for (const auto& frame : frames) {
                        if (frame.kind == PageFrame::Kind::ping) {
                            page.ping({}, ec);
                        } else {
                            // Sets the type of the next message: text for text frames, binary for
                            // the remaining kind.
                            page.text(frame.kind == PageFrame::Kind::text);
                            page.write(net::buffer(frame.data), ec);
                        }
                        if (ec) break;
                    }
                    if (ec) break;
                }
            }
            std::lock_guard done(m_mutex);
            // Reached after a failed handshake too, so the count returns to zero and sessions()
            // can stop waiting.
            --m_pages_open;
            m_changed.notify_all();
            break;
        }

        ++m_http_requests[path];
        // Paths without a branch below keep this 404 and an empty body.
        http::response<http::string_body> answer{http::status::not_found, request.version()};
        answer.set(http::field::content_type, "application/json; charset=UTF-8");
        if (path == "/json/version") {
            answer.result(static_cast<http::status>(m_version_status));
            // Beast refuses a body on answers that cannot carry one.
            if (m_version_status >= 200 && m_version_status != 204 && m_version_status != 304)
                answer.body() = nlohmann::json{{"Browser", "Fake/1.0"}}.dump();
        } else if (path == "/json" || path == "/json/list") {
            answer.result(http::status::ok);
            answer.body() = m_targets;
        }
        lock.unlock();
        answer.keep_alive(request.keep_alive());
        answer.prepare_payload();
        http::write(socket, answer, ec);
        // Another request is read on this connection only if the write worked and the client asked
        // to keep it alive.
        keep_alive = !ec && request.keep_alive();
    }
    std::lock_guard lock(m_mutex);
    m_open_fds.erase(fd);
    // The socket closes the descriptor when it goes, after it left the set the destructor shuts down.
}

}  // namespace quarn::testkit
