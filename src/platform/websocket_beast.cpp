/*
 * Implements the blocking client on Boost.Beast by starting asynchronous operations and running a
 * private io_context until they finish or a deadline passes. Opening parses the address, then
 * makes one attempt per redirect hop: lookup, connect, TLS when asked, upgrade. An operation
 * records its outcome in a shared record that the waiting call inspects. The handlers run on the
 * calling thread, inside these waits; another thread may touch only the fuse, which shuts the
 * socket down under a mutex.
 */
#include "platform/websocket.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <sys/socket.h>

namespace quarn::websocket {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Sockets closed under a pending operation finish it at once; this only guards against a stuck one.
constexpr std::chrono::milliseconds drain_limit{1000};
// How often a wait asks whether the caller cancelled it.
constexpr std::chrono::milliseconds cancel_poll{25};

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A colon is accepted for IPv6 literals; a host written without brackets was already cut at its
// first colon.
bool is_host_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == '~' || c == '%' ||
           c == ':';
}

// A pending operation's outcome, shared with its handler so that a late completion touches nothing
// that has gone.
struct Pending {
    // Set last by the handlers, so `error` has its meaning only once this is true.
    bool done = false;
    beast::error_code error{};
};

// The socket as another thread may end it: shut down, never closed there, so its descriptor cannot be
// taken over by another file while the owner still uses it.
struct Fuse {
    std::mutex mutex{};
    int fd = -1;
    bool tripped = false;

    void arm(int socket) {
        std::lock_guard lock(mutex);
        fd = socket;
        // A trip that came before there was a socket takes effect now.
        if (tripped) ::shutdown(fd, SHUT_RDWR);
    }
    // Has to run before the socket is closed: afterwards the number may belong to another file,
    // which trip() would then shut down.
    void disarm() {
        std::lock_guard lock(mutex);
        fd = -1;
    }
    void trip() {
        std::lock_guard lock(mutex);
        tripped = true;
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
};

// Brackets keep an IPv6 host apart from the port: "::1" with port 443 becomes "[::1]:443".
std::string endpoint_text(const Url& url) {
    bool ipv6 = url.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

// Other 3xx answers, such as 304, count as a plain refusal of the upgrade.
bool is_redirect(beast::http::status status) {
    switch (status) {
        case beast::http::status::moved_permanently:
        case beast::http::status::found:
        case beast::http::status::see_other:
        case beast::http::status::temporary_redirect:
        case beast::http::status::permanent_redirect:
            return true;
        default:
            return false;
    }
}

// The address a redirect points at: an absolute ws:// or wss:// address, or a path on the same origin.
Result<Url> redirect_target(const Url& from, std::string_view location) {
    // A location starting with "//" names a host of its own, so it is not joined to this origin;
    // parse_url then refuses it for want of a ws or wss scheme.
    if (location.starts_with("/") && !location.starts_with("//"))
        return parse_url((from.tls ? "wss://" : "ws://") + endpoint_text(from) + std::string(location));
    return parse_url(location);
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return fail("WebSocket address with a blank or control character");
    auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return fail("not a WebSocket address");
    Url url;
    std::string scheme = lower(text.substr(0, scheme_end));
    if (scheme == "wss")
        url.tls = true;
    else if (scheme != "ws")
        return fail("not a WebSocket address: scheme " + scheme);

    std::string_view rest = text.substr(scheme_end + 3);
    auto authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    // The tail keeps its first character, which later tells a path from a bare query or fragment.
    std::string_view tail = authority_end == std::string_view::npos ? "" : rest.substr(authority_end);
    if (authority.find('@') != std::string_view::npos) return fail("WebSocket address with user information");

    std::string_view host = authority;
    std::optional<std::string_view> port;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return fail("WebSocket address with a bad host");
        // For "[::1]:8080" the bracket closes at index 4, so the host is "::1" and what follows is
        // ":8080".
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return fail("WebSocket address with a bad host");
            port = after.substr(1);
        }
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        // The first colon splits, so an IPv6 address without brackets fails: "::1" leaves an empty
        // host.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return fail("WebSocket address without a host");
    if (!std::all_of(host.begin(), host.end(), is_host_char)) return fail("WebSocket address with a bad host");
    url.host = lower(host);
    url.port = url.tls ? 443 : 80;
    if (port) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
        // All digits must be used up, so "80x" is refused, as are an empty port after the colon, 0
        // and 65536.
        if (port->empty() || ec != std::errc() || end != port->data() + port->size() || value == 0 || value > 65535)
            return fail("WebSocket address with a bad port");
        url.port = static_cast<std::uint16_t>(value);
    }
    // Without a '#', find answers npos and the whole tail stays.
    tail = tail.substr(0, tail.find('#'));
    url.target = tail.empty() ? "/" : tail.starts_with('?') ? "/" + std::string(tail) : std::string(tail);
    return url;
}

// What a connection does, whatever it runs over.
struct Connection::Impl {
    virtual ~Impl() = default;
    virtual Result<void> send_text(std::string_view text) = 0;
    virtual Result<Frame> read(std::chrono::milliseconds limit) = 0;
    virtual bool is_open() const = 0;
    virtual void close() = 0;
    // Shared so that a breaker can hold a weak reference and outlive the connection.
    std::shared_ptr<Fuse> fuse = std::make_shared<Fuse>();
};

namespace {

using PlainStream = ws::stream<tcp::socket>;
using TlsStream = ws::stream<beast::ssl_stream<tcp::socket>>;

bool is_ip_literal(const std::string& host) {
    beast::error_code ec;
    net::ip::make_address(host, ec);
    return !ec;
}

// The connection over either stream type. Each operation follows one pattern: start it with a
// handler that owns a share of its Pending, call run_until, and drop the connection when the wait
// falls short. At most one read is in flight, and it may stay so across calls.
template <typename Stream>
struct Session final : Connection::Impl {
    // Declared before the stream, like the TLS context, because the stream is built on both and
    // must be destroyed before them.
    net::io_context ioc{1};
    // Only over TLS: the roots and the checks of the server's certificate, alive as long as the stream.
    std::unique_ptr<net::ssl::context> tls{};
    Stream stream;
    OpenOptions options{};
    beast::flat_buffer buffer{};
    // Pings and pongs seen while reading, not yet reported.
    std::deque<FrameKind> controls{};
    std::shared_ptr<Pending> read_pending{};  // the read in flight or finished but not yet reported
    bool open = false;

    explicit Session(std::unique_ptr<net::ssl::context> context) : tls(std::move(context)), stream(make_stream()) {
        // Runs while a read is being processed. A close frame is not queued: it surfaces as the
        // error of that read.
        stream.control_callback([this](ws::frame_type kind, beast::string_view) {
            if (kind == ws::frame_type::ping) controls.push_back(FrameKind::ping);
            if (kind == ws::frame_type::pong) controls.push_back(FrameKind::pong);
        });
    }

    Stream make_stream() {
        if constexpr (std::is_same_v<Stream, TlsStream>)
            return Stream(ioc, *tls);
        else
            return Stream(ioc);
    }

    // Handlers and operations still refer to the members, so they are finished off before any
    // member is destroyed.
    ~Session() override { drop(); }

    bool opening = true;  // the caller's cancel counts only until the upgrade is through

    // Once the upgrade is through, a caller's cancel no longer cuts short sends, reads or the
    // close.
    bool cancelled() const { return opening && options.cancelled && options.cancelled(); }

    // Runs handlers until `done` holds, the deadline passes or the caller cancels; answers `done`.
    template <typename Done>
    bool run_until(Done done, Clock::time_point deadline) {
        while (!done()) {
            if (cancelled()) return false;
            // An io_context that ran out of work stays stopped and would run no handler until
            // restarted.
            if (ioc.stopped()) ioc.restart();
            // With a cancel function the wait is cut into slices: under a 10 s deadline it wakes
            // at least every 25 ms to ask. Without one it sleeps right up to the deadline.
            auto slice = opening && options.cancelled ? std::min(deadline, Clock::now() + cancel_poll) : deadline;
            // Zero handlers may only mean that a slice ended, so the loop goes on unless no work
            // is left or the deadline has really passed.
            if (ioc.run_one_until(slice) == 0 && (ioc.stopped() || Clock::now() >= deadline)) return done();
        }
        return true;
    }

    std::string interrupted(std::string_view step) const {
        return std::string(step) + (cancelled() ? ": cancelled" : ": timed out");
    }

    // Ends the TCP connection and lets every pending operation finish with its error.
    void drop() {
        open = false;
        // The fuse lets go first, so that no other thread can reach the descriptor once it is
        // closed.
        fuse->disarm();
        beast::error_code ignored;
        beast::get_lowest_layer(stream).close(ignored);
        if (ioc.stopped()) ioc.restart();
        // Closing makes pending operations complete with an error; running their handlers here
        // ends their use of the buffers. This returns early when nothing is left to run.
        ioc.run_for(drain_limit);
    }

    Result<tcp::resolver::results_type> resolve(const Url& url, Clock::time_point deadline) {
        struct Lookup : Pending {
            tcp::resolver::results_type results{};
        };
        // Owned jointly with the handler, which may run only after this method has given up and
        // returned.
        auto lookup = std::make_shared<Lookup>();
        tcp::resolver resolver(ioc);
        resolver.async_resolve(url.host, std::to_string(url.port),
                               [lookup](beast::error_code ec, tcp::resolver::results_type results) {
                                   lookup->error = ec;
                                   lookup->results = std::move(results);
                                   lookup->done = true;
                               });
        if (!run_until([&] { return lookup->done; }, deadline)) {
            resolver.cancel();
            return fail(interrupted("look up " + url.host));
        }
        if (lookup->error) return fail("look up " + url.host + ": " + lookup->error.message());
        return lookup->results;
    }

    Result<void> connect(const Url& url, Clock::time_point deadline) {
        auto endpoints = TRY(resolve(url, deadline));
        // A cancel that arrived during the lookup stops the attempt before any connection is made.
        if (cancelled()) return fail("connect " + endpoint_text(url) + ": cancelled");
        auto pending = std::make_shared<Pending>();
        auto& socket = beast::get_lowest_layer(stream);
        net::async_connect(socket, endpoints, [pending](beast::error_code ec, const tcp::endpoint&) {
            pending->error = ec;
            pending->done = true;
        });
        if (!run_until([&] { return pending->done; }, deadline)) {
            drop();
            return fail(interrupted("connect " + endpoint_text(url)));
        }
        if (pending->error) return fail("connect " + endpoint_text(url) + ": " + pending->error.message());
        // From here until drop() the fuse can shut this socket down.
        fuse->arm(socket.native_handle());
        if constexpr (std::is_same_v<Stream, TlsStream>) TRY(secure(url, deadline));
        return {};
    }

    // The server's certificate must chain to a trusted root and name the host asked for.
    Result<void> secure(const Url& url, Clock::time_point deadline) {
        auto& tls_stream = stream.next_layer();
        // Server names are sent for host names only: an address literal is no name.
        if (!is_ip_literal(url.host) && SSL_set_tlsext_host_name(tls_stream.native_handle(), url.host.c_str()) != 1)
            return fail("TLS to " + endpoint_text(url) + ": the server name cannot be set");
        // Without this mode the handshake would go through whatever certificate the server shows.
        tls_stream.set_verify_mode(net::ssl::verify_peer);
        // A valid chain alone proves only that some host was certified; this check ties the
        // certificate to the host asked for.
        tls_stream.set_verify_callback(net::ssl::host_name_verification(url.host));
        auto pending = std::make_shared<Pending>();
        tls_stream.async_handshake(net::ssl::stream_base::client, [pending](beast::error_code ec) {
            pending->error = ec;
            pending->done = true;
        });
        if (!run_until([&] { return pending->done; }, deadline)) {
            drop();
            return fail(interrupted("TLS to " + endpoint_text(url)));
        }
        if (pending->error) {
            std::string cause = pending->error.message();
            drop();
            return fail("TLS to " + endpoint_text(url) + ": " + cause);
        }
        return {};
    }

    // The upgrade's answer is kept in `response` also when it is refused.
    Result<void> handshake(const Url& url, ws::response_type& response, Clock::time_point deadline) {
        // The upgrade request carries the address's query (a token, say): nothing goes once cancelled.
        if (cancelled()) {
            drop();
            return fail("WebSocket upgrade at " + endpoint_text(url) + ": cancelled");
        }
        auto pending = std::make_shared<Pending>();
        const std::string host = endpoint_text(url);
        stream.async_handshake(response, host, url.target, [pending](beast::error_code ec) {
            pending->error = ec;
            pending->done = true;
        });
        if (!run_until([&] { return pending->done; }, deadline)) {
            drop();
            return fail(interrupted("WebSocket upgrade at " + endpoint_text(url)));
        }
        if (pending->error) {
            // A declined upgrade still brought an HTTP answer, so its status number says more than
            // the library's message. The response belongs to the caller, and Connection::open
            // reads the redirect location from it.
            std::string cause = pending->error == ws::error::upgrade_declined
                                    ? "HTTP " + std::to_string(response.result_int())
                                    : pending->error.message();
            return fail("WebSocket upgrade at " + endpoint_text(url) + " refused: " + cause);
        }
        open = true;
        // Ends the polling for cancel in run_until along with the opening phase.
        opening = false;
        return {};
    }

    void start_read() {
        read_pending = std::make_shared<Pending>();
        // The handler holds its own share of the record, so it stays valid even after read() has
        // let go of read_pending.
        stream.async_read(buffer, [pending = read_pending](beast::error_code ec, std::size_t) {
            pending->error = ec;
            pending->done = true;
        });
    }

    Result<void> send_text(std::string_view text) override {
        if (!open) return fail("WebSocket connection is closed");
        auto pending = std::make_shared<Pending>();
        stream.text(true);
        // The write uses the caller's text without copying it, so this method must not return
        // while it is pending; on a time-out, drop() closes the socket to finish it.
        stream.async_write(net::buffer(text.data(), text.size()), [pending](beast::error_code ec, std::size_t) {
            pending->error = ec;
            pending->done = true;
        });
        // A read left in flight may advance during this wait; its result stays in read_pending and
        // controls for the next read().
        if (!run_until([&] { return pending->done; }, Clock::now() + options.send_timeout)) {
            drop();
            return fail("WebSocket send: timed out");
        }
        if (pending->error) {
            drop();
            return fail("WebSocket send: " + pending->error.message());
        }
        return {};
    }

    Result<Frame> read(std::chrono::milliseconds limit) override {
        auto take_control = [&] {
            Frame frame{.kind = controls.front()};
            controls.pop_front();
            return frame;
        };
        // Queued controls go out before the message, since they arrived while it was still being
        // read.
        if (!controls.empty()) return take_control();
        // A read left over from a call that timed out is taken up again; starting a second one
        // would break the rule of one read at a time.
        if (!read_pending) {
            if (!open) return fail("WebSocket connection is closed");
            start_read();
        }
        // The answer is not needed, as both conditions are looked at again below.
        run_until([&] { return read_pending->done || !controls.empty(); }, Clock::now() + limit);
        if (!controls.empty()) return take_control();
        if (!read_pending->done) return fail("no WebSocket message within " + std::to_string(limit.count()) + " ms");

        // Emptied before the outcome is handled: after success the next call starts a new read,
        // after a failure it finds the connection closed.
        auto finished = std::exchange(read_pending, nullptr);
        if (finished->error) {
            drop();
            if (finished->error == ws::error::closed) return fail("WebSocket connection closed by the peer");
            return fail("WebSocket read: " + finished->error.message());
        }
        Frame frame{.kind = stream.got_text() ? FrameKind::text : FrameKind::binary,
                    .payload = beast::buffers_to_string(buffer.data())};
        // The payload is a copy by now; left in place, these bytes would stand in front of the
        // next message.
        buffer.consume(buffer.size());
        return frame;
    }

    bool is_open() const override { return open; }

    void close() override {
        if (open) {
            auto pending = std::make_shared<Pending>();
            stream.async_close(ws::close_code::normal, [pending](beast::error_code ec) {
                pending->error = ec;
                pending->done = true;
            });
            // Also waits for a read in flight, which the closing handshake brings to an end.
            // Whether or not this succeeds in time, drop() follows.
            run_until([&] { return pending->done && (!read_pending || read_pending->done); },
                      Clock::now() + options.close_timeout);
        }
        drop();
    }
};

Result<std::unique_ptr<net::ssl::context>> client_tls(const OpenOptions& options) {
    auto context = std::make_unique<net::ssl::context>(net::ssl::context::tls_client);
    beast::error_code ec;
    // A given file takes the place of the system's roots; the two are not combined.
    if (options.ca_file)
        context->load_verify_file(options.ca_file->string(), ec);
    else
        context->set_default_verify_paths(ec);
    if (ec) return fail("TLS roots: " + ec.message());
    return context;
}

// One attempt at `url`: connect, secure when asked, upgrade.
template <typename Stream>
Result<std::unique_ptr<Connection::Impl>> attempt(const Url& url, const OpenOptions& options,
                                                  ws::response_type& response) {
    std::unique_ptr<net::ssl::context> context;
    if constexpr (std::is_same_v<Stream, TlsStream>) context = TRY(client_tls(options));
    auto session = std::make_unique<Session<Stream>>(std::move(context));
    // Must be set before connect(), whose waits already consult the cancel function.
    session->options = options;
    // One deadline covers all steps: if the lookup takes 4 s of the default 10, connect, TLS and
    // upgrade share the remaining 6.
    auto deadline = Clock::now() + options.timeout;
    TRY(session->connect(url, deadline));
    TRY(session->handshake(url, response, deadline));
    return std::unique_ptr<Connection::Impl>(std::move(session));
}

}  // namespace

Connection::Connection(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
// Defined here, where Impl is complete, because destroying the unique_ptr needs the full type.
Connection::~Connection() = default;

Result<Connection> Connection::open(std::string_view address, const OpenOptions& options) {
    // Kept unchanged through the loop, so that each hop is held against the origin first asked and
    // not against the previous one.
    const Url first = TRY(parse_url(address));
    Url url = first;
    for (unsigned redirects = 0;; ++redirects) {
        ws::response_type response;
        auto upgraded =
            url.tls ? attempt<TlsStream>(url, options, response) : attempt<PlainStream>(url, options, response);
        if (upgraded) return Connection(std::move(*upgraded));
        auto location = response.find(beast::http::field::location);
        // An attempt that failed before any HTTP answer has no location in its response, so its
        // own error is reported.
        if (!is_redirect(response.result()) || location == response.end()) return fail(upgraded.error());
        // With the default of 3, three redirects are followed and a fourth is refused, which makes
        // four attempts at most.
        if (redirects >= options.max_redirects)
            return fail("WebSocket upgrade at " + endpoint_text(first) + ": more than " +
                        std::to_string(options.max_redirects) + " redirects");
        auto next = redirect_target(url, std::string_view(location->value().data(), location->value().size()));
        if (!next || !next->same_origin(first))
            return fail("WebSocket upgrade at " + endpoint_text(first) + ": redirect off the origin refused");
        url = std::move(*next);
    }
}

Result<void> Connection::send_text(std::string_view text) {
    return m_impl->send_text(text);
}

Result<Frame> Connection::read(std::chrono::milliseconds limit) {
    return m_impl->read(limit);
}

bool Connection::is_open() const {
    // A moved-from connection has no Impl and counts as closed; the other methods need one that
    // still holds its Impl.
    return m_impl && m_impl->is_open();
}

void Connection::close() {
    m_impl->close();
}

std::function<void()> Connection::breaker() const {
    // A weak reference: the function does not keep the fuse alive, and does nothing once the
    // connection is destroyed.
    std::weak_ptr<Fuse> fuse = m_impl->fuse;
    return [fuse] {
        if (auto live = fuse.lock()) live->trip();
    };
}

}  // namespace quarn::websocket
