#include "platform/http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "platform/base/ascii.hpp"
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
};

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

// `default_scheme` lets proxy values such as "127.0.0.1:3128" parse the way curl reads them.
std::optional<UrlParts> parse_url(const std::string& text, bool default_scheme) {
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    unsigned flags = default_scheme ? CURLU_DEFAULT_SCHEME : 0;
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), flags | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    auto host = url_part(url.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    return UrlParts{ascii_lower(*scheme), ascii_lower(*host)};
}

bool usable_proxy(const std::string& value) {
    if (value.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    auto parts = parse_url(value, true);
    if (!parts) return false;
    static constexpr std::array schemes{"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    return std::find(schemes.begin(), schemes.end(), parts->scheme) != schemes.end();
}

bool carries_credentials(const Request& request) {
    if (request.bearer) return true;
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [](const Header& h) { return ascii_lower(h.name) == "authorization"; });
}

struct Exchange {
    std::string body;
    std::size_t max_body = default_max_body_bytes;
    bool body_too_long = false;
    std::vector<Header> headers;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    size_t n = size * count;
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
    // Each response of a redirect chain starts with its status line: keep only the last one's headers.
    if (line.starts_with("HTTP/")) {
        ex->headers.clear();
        return n;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
    ex->headers.push_back({ascii_lower(line.substr(0, colon)), std::string(value)});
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

std::optional<std::string> environment_proxy() {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
        auto value = env::text(name);
        if (value && usable_proxy(*value)) return value;
    }
    return std::nullopt;
}

Outcome send(const Request& request) {
    global_init();

    auto target = parse_url(request.url, false);
    if (!target || (target->scheme != "http" && target->scheme != "https"))
        return refused("invalid URL: " + request.url.substr(0, request.url.find('?')));
    bool loopback = is_loopback_host(target->host);
    if (carries_credentials(request) && target->scheme != "https" && !loopback)
        return refused("refusing to send credentials over plain http to " + target->scheme + "://" + target->host);

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(Failure{.kind = FailureKind::transport, .message = "curl_easy_init failed"});
    CURL* c = easy.get();

    Exchange ex;
    ex.max_body = request.max_body_bytes;
    std::array<char, CURL_ERROR_SIZE> error{};

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error.data());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.max_redirects);
    // Credentials stay with the host they were meant for when a redirect leaves it.
    curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    if (request.timeout) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.ca_file) {
        curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file->c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }

    // An explicit empty proxy stops libcurl from reading the environment itself; the local services
    // carry local bearers, so loopback never goes through a proxy.
    std::optional<std::string> proxy;
    if (request.proxy == Proxy::from_environment && !loopback) proxy = environment_proxy();
    curl_easy_setopt(c, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto add_header = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next) {
            headers.release();
            headers.reset(next);
        }
    };
    for (const auto& h : request.headers) add_header(h.name + ": " + h.value);
    if (request.bearer) add_header("Authorization: Bearer " + *request.bearer);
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

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);

    CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

    if (ex.body_too_long)
        return std::unexpected(Failure{.kind = FailureKind::body_unreadable,
                                       .message = "response body exceeds " + std::to_string(ex.max_body) + " bytes",
                                       .status = status});
    if (code != CURLE_OK) {
        std::string message = error[0] ? std::string(error.data()) : curl_easy_strerror(code);
        bool timed_out = code == CURLE_OPERATION_TIMEDOUT;
        // A status line arrived but the body broke off: the answer exists, its text does not.
        if (status != 0 && (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || timed_out))
            return std::unexpected(Failure{.kind = FailureKind::body_unreadable,
                                           .message = "read response body: " + message,
                                           .status = status,
                                           .timed_out = timed_out});
        return std::unexpected(Failure{.kind = FailureKind::transport, .message = message, .timed_out = timed_out});
    }

    std::string body = utf8::repair(ex.body);
    if (status >= 400)
        return std::unexpected(Failure{.kind = FailureKind::status,
                                       .message = "HTTP " + std::to_string(status),
                                       .status = status,
                                       .body = std::move(body)});

    Response response{.status = status, .body = std::move(body), .headers = std::move(ex.headers)};
    char* effective = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) response.url = effective;
    return response;
}

}  // namespace quarn::http
