// http.hpp — the blocking HTTP(S) client every subsystem uses.
// One request per call on libcurl. Defaults: connect time-out 30 s, a stall limit of 60 s and no
// overall limit, redirects followed (at most 5, http and https only), the system's CA store with
// host-name checks, the proxy from the environment (never for loopback targets). A status of 400 or
// more is a failure that still carries status and body, also when the body broke off, stalled or ran
// over the limit (the body is then what arrived). Bodies are read as text up to 10 MiB with
// invalid UTF-8 replaced by U+FFFD. Credentials (a bearer, an Authorization header, a body marked
// secret) travel only over TLS or to loopback: such a request to any other origin is refused before
// anything is sent, and its redirects are followed only within the origin it was sent to. Failure
// messages never carry an address's user information. A request may hand its body to a sink instead,
// chunk by chunk, as it arrives, and may name its own proxy instead of the environment's.
// Thread-safe; never raises signals.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::http {

struct Header {
    std::string name{};
    std::string value{};
};

enum class Proxy { from_environment, none };
// https_only also holds for every redirect: a plain http address anywhere in the chain fails.
enum class Schemes { http_and_https, https_only };

inline constexpr std::size_t default_max_body_bytes = 10 * 1024 * 1024;
inline constexpr std::chrono::seconds default_stall_limit{60};
inline constexpr std::size_t max_sink_chunk_bytes = 128 * 1024;

struct Response;

enum class SinkVerdict { more, stop };

// Receives the body of a final response with a status below 400, in arrival order, in chunks of at
// most `max_sink_chunk_bytes`, with that response's head (its body stays empty). Returning `stop` ends
// the transfer: the exchange then succeeds with `Response::stopped` set. An exception it throws ends
// the transfer and leaves `send`.
using BodySink = std::function<SinkVerdict(const Response& head, std::string_view chunk)>;

struct Request {
    std::string method = "GET";
    std::string url{};
    std::vector<Header> headers{};
    // Sent as "Authorization: Bearer <token>"; never logged, never carried to another host.
    std::optional<std::string> bearer{};
    std::optional<std::string> body{};
    // The body carries a credential (a refresh token): it is guarded like a bearer.
    bool secret_body = false;
    // Overall limit for the whole exchange; none means no limit.
    std::optional<std::chrono::milliseconds> timeout{};
    std::chrono::milliseconds connect_timeout{30'000};
    // The exchange ends when less than one byte a second arrives over this long (whole seconds, at
    // least one), so a server that stops sending mid-answer cannot hold the caller.
    std::chrono::seconds stall_limit = default_stall_limit;
    // Once the connection stands, sending the request body may pause no longer than this.
    std::optional<std::chrono::milliseconds> write_timeout{};
    long max_redirects = 5;
    Schemes schemes = Schemes::http_and_https;
    Proxy proxy = Proxy::from_environment;
    // A proxy the caller chose itself ("host:port" means http): used instead of `proxy`, for loopback
    // targets too. Credentials for a plain-http target go only through a loopback proxy.
    std::optional<std::string> proxy_url{};
    std::size_t max_body_bytes = default_max_body_bytes;
    // Roots to trust instead of the system's (tests, pinned deployments).
    std::optional<std::filesystem::path> ca_file{};
    // When set, a body below status 400 goes here, without `max_body_bytes`; error bodies are still
    // read as text into the failure.
    BodySink body_sink{};
};

// A JSON body: sets the body and "Content-Type: application/json".
void set_json_body(Request& request, std::string body);

struct Response {
    long status = 0;
    std::string body{};              // valid UTF-8
    // From just before sending until the final response's status line and headers had arrived.
    std::chrono::milliseconds headers_after{0};
    std::vector<Header> headers{};   // of the final response, names lower-cased
    std::string url{};               // after redirects
    // The final response's Content-Length; none when absent, not an unsigned decimal (one leading "+"
    // allowed) or given twice with different values. libcurl itself refuses an answer whose value is
    // no number at all.
    std::optional<std::uint64_t> content_length{};
    bool stopped = false;  // the body sink ended the transfer

    std::optional<std::string> header(std::string_view name) const;
};

enum class FailureKind {
    refused,          // nothing was sent: a bad URL, or credentials to a plain-http remote origin
    transport,        // no usable answer: name lookup, connect, TLS, time-out, reset
    status,           // an answer with status >= 400; status and body (as far as it came) are set
    body_unreadable,  // an answer below 400 whose body could not be read (too long, cut off, stalled)
};

struct Failure {
    FailureKind kind;
    std::string message{};  // carries no credential
    long status = 0;      // for status and body_unreadable, when known
    std::string body{};     // for status
    bool timed_out = false;  // also for a status whose body stalled
    std::chrono::milliseconds headers_after{0};  // for status and body_unreadable, as in Response
};

class [[nodiscard]] Outcome : public std::expected<Response, Failure> {
public:
    using std::expected<Response, Failure>::expected;
};

Outcome send(const Request& request);

// The first usable proxy of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy,
// whatever the target's scheme; NO_PROXY is not consulted.
std::optional<std::string> environment_proxy();

// Scheme and host (both lower-cased) of an absolute URL as the client reads it; none when it cannot
// be read or names no host.
struct UrlHost {
    std::string scheme{};
    std::string host{};
};
std::optional<UrlHost> url_host(std::string_view url);

// Whether the client takes `value` as a proxy address ("host:port" counts as http).
bool proxy_url_accepted(std::string_view value);

// Whether a NO_PROXY list exempts `host` from the proxy. Entries are separated by commas or blanks; "*"
// exempts every host, a leading or trailing "." is ignored, a name matches the host and its
// sub-domains (ignoring case), an IP address matches itself and an address with "/bits" its network.
bool no_proxy_matches(std::string_view list, std::string_view host);

// localhost, 127.0.0.0/8 and ::1 (with or without brackets).
bool is_loopback_host(std::string_view host);

}  // namespace quarn::http
