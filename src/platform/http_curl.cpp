#include "platform/http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/base/ascii.hpp"
#include "platform/base/decimal.hpp"
#include "platform/base/env.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/signals.hpp"

namespace quarn::http {
namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        ignore_sigpipe();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;  // the scheme's default when the address names none

    std::string origin() const { return scheme + "://" + host + ":" + port; }
};

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

std::optional<UrlParts> url_parts(CURLU* url) {
    auto scheme = url_part(url, CURLUPART_SCHEME);
    auto host = url_part(url, CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    auto port = url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    return UrlParts{ascii_lower(*scheme), ascii_lower(*host), port.value_or("")};
}

// `default_scheme` lets proxy values such as "127.0.0.1:3128" parse the way curl reads them.
std::optional<UrlParts> parse_url(const std::string& text, bool default_scheme) {
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    unsigned flags = default_scheme ? CURLU_DEFAULT_SCHEME : 0;
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), flags | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return url_parts(url.get());
}

// Where a Location value leads from `base`, resolved as curl resolves it when it follows.
std::optional<UrlParts> redirect_target(const char* base, const std::string& location) {
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), flags) != CURLUE_OK) return std::nullopt;
    return url_parts(url.get());
}

// Drops the user information of every "scheme://user:pass@host" in a message.
std::string without_user_info(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t mark; (mark = text.find("://", pos)) != std::string_view::npos;) {
        std::size_t start = mark + 3;
        std::size_t end = text.find_first_of("/?# \t\r\n", start);
        std::size_t at = text.substr(start, end == std::string_view::npos ? end : end - start).rfind('@');
        out.append(text.substr(pos, start - pos));
        pos = at == std::string_view::npos ? start : start + at + 1;
    }
    out.append(text.substr(pos));
    return out;
}

// An address as a message may show it: no query, no fragment, no user information, also when it has
// no scheme that would mark where its host begins.
std::string shown_url(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    if (url.find("://") == std::string_view::npos) {
        std::size_t at = url.substr(0, url.find('/')).rfind('@');
        if (at != std::string_view::npos) url.remove_prefix(at + 1);
    }
    return without_user_info(url);
}

bool usable_proxy(const std::string& value) {
    if (value.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    auto parts = parse_url(value, true);
    if (!parts) return false;
    static constexpr std::array schemes{"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    return std::find(schemes.begin(), schemes.end(), parts->scheme) != schemes.end();
}

bool carries_credentials(const Request& request) {
    if (request.bearer || request.secret_body) return true;
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [](const Header& h) { return ascii_lower(h.name) == "authorization"; });
}

struct Exchange {
    CURL* easy = nullptr;
    std::string body{};
    std::size_t max_body = default_max_body_bytes;
    bool body_too_long = false;
    std::vector<Header> headers{};
    long status = 0;  // of the response whose headers are arriving
    // Set for a request with credentials: the only origin its redirects may lead to.
    std::optional<std::string> own_origin{};
    std::optional<std::string> refused_redirect{};  // where such a redirect wanted to go
    const BodySink* sink = nullptr;
    std::optional<Response> head{};  // the final response as the sink sees it, from its first chunk
    bool stopped = false;
    std::exception_ptr sink_error{};
    std::chrono::steady_clock::time_point started{};
    std::chrono::milliseconds headers_after{0};
    std::optional<std::chrono::milliseconds> write_timeout{};
    curl_off_t uploaded = -1;  // bytes of the body sent when the write clock last moved
    std::chrono::steady_clock::time_point write_clock{};
    bool write_timed_out = false;
};

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// The write clock starts once the connection (and a proxy tunnel, and TLS) stands and restarts with every
// byte of the body that leaves; connecting has its own limit.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t upload_total, curl_off_t uploaded) {
    auto* ex = static_cast<Exchange*>(user);
    curl_off_t pretransfer = 0;
    if (curl_easy_getinfo(ex->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK || pretransfer == 0)
        return 0;
    auto now = std::chrono::steady_clock::now();
    if (uploaded != ex->uploaded) {
        ex->uploaded = uploaded;
        ex->write_clock = now;
        return 0;
    }
    // Nothing (more) to send: waiting for the answer is the stall limit's business.
    if (upload_total <= 0 || uploaded >= upload_total) return 0;
    if (now - ex->write_clock <= *ex->write_timeout) return 0;
    ex->write_timed_out = true;
    return 1;  // aborts the transfer with CURLE_ABORTED_BY_CALLBACK
}

// Every Content-Length of the response must be the same unsigned decimal number (one leading "+"
// allowed, as curl reads it).
std::optional<std::uint64_t> content_length_of(const std::vector<Header>& headers) {
    std::optional<std::uint64_t> length;
    for (const auto& h : headers) {
        if (h.name != "content-length") continue;
        auto value = plus_decimal_u64(h.value);
        if (!value || (length && *length != *value)) return std::nullopt;
        length = value;
    }
    return length;
}

Response head_of(CURL* easy, long status, std::vector<Header> headers, std::chrono::milliseconds headers_after) {
    Response head{.status = status, .headers_after = headers_after, .headers = std::move(headers)};
    head.content_length = content_length_of(head.headers);
    char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) head.url = effective;
    return head;
}

long status_of(std::string_view status_line) {
    auto space = status_line.find(' ');
    if (space == std::string_view::npos || status_line.size() < space + 4) return 0;
    long code = 0;
    for (char c : status_line.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

// curl follows any 3xx answer's Location once the answer is read, so a redirect that would carry the
// request's credentials (or its secret body, which 307 and 308 send again) elsewhere is stopped here,
// before curl can act on it.
bool redirect_allowed(Exchange& ex, const std::string& location) {
    if (!ex.own_origin || ex.status < 300 || ex.status > 399) return true;
    char* current = nullptr;
    std::optional<UrlParts> target;
    if (curl_easy_getinfo(ex.easy, CURLINFO_EFFECTIVE_URL, &current) == CURLE_OK && current)
        target = redirect_target(current, location);
    if (target && target->origin() == *ex.own_origin) return true;
    ex.refused_redirect = target ? target->origin() : "an address that cannot be read";
    return false;
}

// Returns false when the transfer must end.
bool to_sink(Exchange& ex, std::string_view data) {
    if (!ex.head) ex.head = head_of(ex.easy, ex.status, ex.headers, ex.headers_after);
    try {
        for (std::size_t at = 0; at < data.size(); at += max_sink_chunk_bytes) {
            if ((*ex.sink)(*ex.head, data.substr(at, max_sink_chunk_bytes)) == SinkVerdict::stop) {
                ex.stopped = true;
                return false;
            }
        }
    } catch (...) {
        ex.sink_error = std::current_exception();
        return false;
    }
    return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    size_t n = size * count;
    if (ex->sink && ex->status < 400) return to_sink(*ex, std::string_view(data, n)) ? n : CURL_WRITEFUNC_ERROR;
    if (ex->body.size() + n > ex->max_body) {
        ex->body_too_long = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    ex->body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    // The blank line after a final (not 1xx) response's headers.
    if ((line == "\r\n" || line == "\n") && ex->status >= 200) ex->headers_after = since(ex->started);
    // Each response of a redirect chain starts with its status line: keep only the last one's headers.
    if (line.starts_with("HTTP/")) {
        ex->headers.clear();
        ex->status = status_of(line);
        return n;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
    ex->headers.push_back({ascii_lower(line.substr(0, colon)), std::string(value)});
    if (ex->headers.back().name == "location" && !redirect_allowed(*ex, ex->headers.back().value))
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    return n;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

std::unexpected<Failure> refused(std::string message) {
    return std::unexpected(Failure{.kind = FailureKind::refused, .message = std::move(message)});
}

}  // namespace

void set_json_body(Request& request, std::string body) {
    request.body = std::move(body);
    request.headers.push_back({"Content-Type", "application/json"});
}

std::optional<std::string> Response::header(std::string_view name) const {
    auto wanted = ascii_lower(name);
    for (const auto& h : headers)
        if (h.name == wanted) return h.value;
    return std::nullopt;
}

bool is_loopback_host(std::string_view host) {
    std::string h = ascii_lower(host);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    if (h == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

std::optional<UrlHost> url_host(std::string_view url) {
    auto parts = parse_url(std::string(url), false);
    if (!parts) return std::nullopt;
    return UrlHost{parts->scheme, parts->host};
}

bool proxy_url_accepted(std::string_view value) { return parse_url(std::string(value), true).has_value(); }

std::optional<std::string> environment_proxy() {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
        auto value = env::text(name);
        if (value && usable_proxy(*value)) return value;
    }
    return std::nullopt;
}

namespace {

void set_transport_options(CURL* c, const Request& request, const std::optional<std::string>& proxy, char* error) {
    const char* schemes = request.schemes == Schemes::https_only ? "https" : "http,https";
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, schemes);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.max_redirects);
    // Credentials stay with the host they were meant for when a redirect leaves it.
    curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    if (request.timeout) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(request.stall_limit.count())));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.ca_file) {
        curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file->c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }

    // An explicit empty proxy stops libcurl from reading the environment itself.
    curl_easy_setopt(c, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
}

// The returned list must outlive the transfer.
std::unique_ptr<curl_slist, SlistDeleter> set_message_options(CURL* c, const Request& request) {
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto add_header = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next) {
            headers.release();
            headers.reset(next);
        }
    };
    // The bearer leads, as the gateway's own clients send it.
    if (request.bearer) add_header("Authorization: Bearer " + *request.bearer);
    for (const auto& h : request.headers) add_header(h.name + ": " + h.value);
    add_header("Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
    } else if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    }
    return headers;
}

Outcome read_outcome(CURL* c, Exchange& ex, CURLcode code, const char* error) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

    if (ex.sink_error) std::rethrow_exception(ex.sink_error);
    if (ex.stopped) {
        ex.head->stopped = true;
        return std::move(*ex.head);
    }
    // An error status is the answer, whatever became of its body (cut off, too long, stalled): the
    // caller decides by the status, a refresh on 401 included, with as much of the body as arrived.
    if (status >= 400)
        return std::unexpected(Failure{.kind = FailureKind::status,
                                       .message = "HTTP " + std::to_string(status),
                                       .status = status,
                                       .body = utf8::repair(ex.body),
                                       .timed_out = code == CURLE_OPERATION_TIMEDOUT,
                                       .headers_after = ex.headers_after});
    if (ex.body_too_long)
        return std::unexpected(Failure{.kind = FailureKind::body_unreadable,
                                       .message = "response body exceeds " + std::to_string(ex.max_body) + " bytes",
                                       .status = status,
                                       .headers_after = ex.headers_after});
    if (ex.write_timed_out)
        return std::unexpected(Failure{.kind = FailureKind::transport,
                                       .message = "sending the request body stalled for more than " +
                                                  std::to_string(ex.write_timeout->count()) + " ms",
                                       .timed_out = true});
    if (ex.refused_redirect)
        return std::unexpected(Failure{.kind = FailureKind::transport,
                                       .message = "not following a redirect to " + *ex.refused_redirect +
                                                  ": a request with credentials stays with " + *ex.own_origin});
    if (code != CURLE_OK) {
        std::string message = without_user_info(error[0] ? std::string(error) : curl_easy_strerror(code));
        // libcurl says only "Couldn't connect to server"; the system's reason (refused, unreachable)
        // is what tells a reader where to look.
        long os_error = 0;
        if (code == CURLE_COULDNT_CONNECT && curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK &&
            os_error != 0)
            message += " (" + std::system_category().message(static_cast<int>(os_error)) + ")";
        bool timed_out = code == CURLE_OPERATION_TIMEDOUT;
        // A status line below 400 arrived but the body broke off: the answer exists, its text does not.
        if (status != 0 && (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || timed_out))
            return std::unexpected(Failure{.kind = FailureKind::body_unreadable,
                                           .message = "read response body: " + message,
                                           .status = status,
                                           .timed_out = timed_out,
                                           .headers_after = ex.headers_after});
        return std::unexpected(Failure{.kind = FailureKind::transport, .message = message, .timed_out = timed_out});
    }

    Response response = head_of(c, status, std::move(ex.headers), ex.headers_after);
    response.body = utf8::repair(ex.body);
    return response;
}

}  // namespace

Outcome send(const Request& request) {
    global_init();

    auto target = parse_url(request.url, false);
    if (!target || (target->scheme != "http" && target->scheme != "https"))
        return refused("invalid URL: " + shown_url(request.url));
    if (request.schemes == Schemes::https_only && target->scheme != "https")
        return refused("refusing a plain http address where only https is allowed: " + shown_url(request.url));
    bool loopback = is_loopback_host(target->host);
    bool credentials = carries_credentials(request);
    if (credentials && target->scheme != "https" && !loopback)
        return refused("refusing to send credentials over plain http to " + target->scheme + "://" + target->host);

    // The local services carry local bearers, so loopback goes through no proxy of the environment.
    std::optional<std::string> proxy = request.proxy_url;
    if (!proxy && request.proxy == Proxy::from_environment && !loopback) proxy = environment_proxy();
    if (proxy && credentials && target->scheme != "https") {
        auto through = parse_url(*proxy, true);
        if (!through || !is_loopback_host(through->host))
            return refused("refusing to send credentials over plain http through a proxy on another host");
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(Failure{.kind = FailureKind::transport, .message = "curl_easy_init failed"});
    CURL* c = easy.get();

    Exchange ex{.easy = c,
                .max_body = request.max_body_bytes,
                .sink = request.body_sink ? &request.body_sink : nullptr,
                .write_timeout = request.write_timeout};
    if (credentials && request.max_redirects > 0) ex.own_origin = target->origin();
    std::array<char, CURL_ERROR_SIZE> error{};

    set_transport_options(c, request, proxy, error.data());
    auto headers = set_message_options(c, request);
    if (ex.sink) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(max_sink_chunk_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
    if (ex.write_timeout) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    ex.started = std::chrono::steady_clock::now();
    CURLcode code = curl_easy_perform(c);
    return read_outcome(c, ex, code, error.data());
}

}  // namespace quarn::http
