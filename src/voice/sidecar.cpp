/*
 * Checks gateway URLs, locates the sidecar program, picks its port and asks a running sidecar
 * whether it is healthy. The health check sends one plain HTTP request over loopback through
 * exchange, which returns the raw bytes once the peer closes, then tests the status line, the JSON
 * body and the instance. Socket failures arrive there as an empty optional and end as false.
 */
#include "voice/sidecar.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/base/ascii.hpp"
#include "platform/base/decimal.hpp"
#include "platform/base/env.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/json.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::voice {
namespace {

constexpr std::string_view gateway_refused = "voice gateway 必须是 HTTPS origin 或 /v1（仅 localhost 可用 HTTP）";
constexpr int connect_timeout_ms = 150;
constexpr int io_timeout_ms = 250;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A part the URL lacks is an error to curl and becomes nullopt here, which is how valid_gateway
// tells that user, password, query and fragment are absent. The text is copied before curl's own
// buffer is freed.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

bool is_local_host(std::string host) {
    // curl gives an IPv6 host in square brackets, which inet_pton does not accept.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in_addr v4{};
    // The whole 127.x.x.x block is loopback: 0x7F000001 shifted right by 24 leaves 0x7F, which is
    // 127.
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return ascii_lower(host) == "localhost";
}

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool wait_for(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    // False for a timeout and for a poll error alike. True can also mean that the socket has
    // failed, so a connect must still read SO_ERROR.
    return ready > 0;
}

std::optional<std::string> exchange(std::uint16_t port, std::string_view request) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket starts non-blocking so that the wait for the connection can be limited by poll;
    // EINPROGRESS is the normal answer then.
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS || !wait_for(socket.get(), POLLOUT, connect_timeout_ms)) return std::nullopt;
        // A refused connection also wakes the poll, and only SO_ERROR tells it from an established
        // one.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return std::nullopt;
    }
    // Blocking from here, each read and write bounded.
    ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) & ~O_NONBLOCK);
    // 250 ms becomes 250000 µs. With tv_sec fixed at 0, io_timeout_ms must stay below 1000, since
    // tv_usec has to be less than a million.
    timeval limit{.tv_sec = 0, .tv_usec = io_timeout_ms * 1000};
    (void)::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    (void)::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (send_all(socket.get(), request, MSG_NOSIGNAL) != 0) return std::nullopt;
    std::string answer;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        // The peer's close is what marks the end of the answer, so the request has to ask for
        // "Connection: close". A read that times out lands in the error branch, and the part
        // already received is dropped.
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
        // A health answer is small; anything this long is not the sidecar.
        if (answer.size() > 64 * 1024) return std::nullopt;
    }
    return answer;
}

}  // namespace

Result<std::string> valid_gateway(std::string_view text) {
    std::string trimmed(unicode::trim(text));
    while (trimmed.ends_with('/')) trimmed.pop_back();
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // The flag lets curl parse schemes it does not support, so these are refused below with the
    // message that names the accepted forms.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, trimmed.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return fail("voice gateway URL 无效");
    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    auto host = url_part(url.get(), CURLUPART_HOST);
    auto path = url_part(url.get(), CURLUPART_PATH).value_or("");
    bool secure = scheme && ascii_lower(*scheme) == "https";
    bool local_http = scheme && ascii_lower(*scheme) == "http" && host && is_local_host(*host);
    bool bare = !url_part(url.get(), CURLUPART_USER) && !url_part(url.get(), CURLUPART_PASSWORD) &&
                !url_part(url.get(), CURLUPART_QUERY) && !url_part(url.get(), CURLUPART_FRAGMENT);
    if (!(secure || local_http) || !host || host->empty() || !bare || (path != "" && path != "/" && path != "/v1"))
        return fail(std::string(gateway_refused));
    // Cuts the three characters of "/v1", leaving the bare origin to which callers add "/v1"
    // themselves. Trailing slashes are already gone, so "/v1/" ends up the same.
    if (path == "/v1") trimmed.resize(trimmed.size() - 3);
    return trimmed;
}

Result<std::filesystem::path> sidecar_command_for(const std::filesystem::path& executable) {
    // Relative to the directory of the executable: /a/bin/quarn leads to /a/bin/../Resources/…,
    // and the ".." stays in the returned path.
    std::filesystem::path sidecar = executable.parent_path() / "../Resources/quarn-voice-runtime/quarn-voice-sidecar";
    std::error_code error;
    if (!std::filesystem::is_regular_file(sidecar, error))
        return fail("未找到随包 voice sidecar；请运行商业版 sidecar 构建或重新安装");
    return sidecar;
}

Result<std::filesystem::path> sidecar_command() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return fail("无法定位 quarn 安装目录");
    return sidecar_command_for(executable);
}

std::uint16_t voice_port() {
    auto text = env::text("QUARN_VOICE_PORT");
    auto value = text ? plus_decimal_u64(*text) : std::nullopt;
    // Unset, unreadable, zero and too large all fall back to the default. The range is tested
    // before the cast, which would turn 65537 into port 1.
    if (!value || *value == 0 || *value > 65535) return default_port;
    return static_cast<std::uint16_t>(*value);
}

bool healthcheck(std::uint16_t port, std::string_view instance) {
    auto answer = exchange(port, "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (!answer || !utf8::is_valid(*answer)) return false;
    auto split = answer->find("\r\n\r\n");
    if (split == std::string::npos) return false;
    std::string_view head = std::string_view(*answer).substr(0, split);
    // The prefix is 13 characters long, including the space after 200, so a status line that stops
    // right after the code is refused.
    if (head.size() < 13 || !head.starts_with("HTTP/1.1 200 ")) return false;
    // The body is parsed just as it arrived, with no transfer decoding, so the sidecar must send
    // its JSON unchunked.
    auto body = json::parse(std::string_view(*answer).substr(split + 4));
    if (!body || !body->is_object()) return false;
    auto service = body->find("service");
    auto id = body->find("instance");
    // The instance has to match too: another sidecar answering on the same port, such as one left
    // from an earlier start, is not taken for this one.
    return service != body->end() && *service == "quarn-voice-sidecar" && id != body->end() && id->is_string() &&
           id->get<std::string>() == instance;
}

std::string local_base_url(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace quarn::voice
