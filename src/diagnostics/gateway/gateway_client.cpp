#include "diagnostics/gateway/gateway_client.hpp"

#include <array>
#include <mutex>

#include "platform/base/env.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::history {
namespace {

struct Roots {
    std::mutex mutex;
    std::optional<std::filesystem::path> ca_file;
};
Roots& roots() {
    static Roots r;
    return r;
}

std::optional<std::filesystem::path> gateway_roots() {
    std::lock_guard lock(roots().mutex);
    return roots().ca_file;
}

bool blank(std::string_view text) {
    return unicode::trim(text).empty();
}

std::optional<std::string> set_and_not_blank(const char* name) {
    auto value = env::text(name);
    if (!value || blank(*value)) return std::nullopt;
    return value;
}

}  // namespace

http::Request GatewayClient::request(std::string method, std::string url) const {
    return http::Request{.method = std::move(method),
                         .url = std::move(url),
                         .connect_timeout = connect_timeout,
                         .stall_limit = read_timeout,
                         .write_timeout = write_timeout,
                         .proxy = http::Proxy::none,
                         .proxy_url = proxy_url,
                         .ca_file = gateway_roots()};
}

Result<GatewayClient> gateway_client(std::string_view gateway_base) {
    auto target = http::url_host(gateway_base);
    if (!target) return fail(std::string(gateway_url_invalid));

    auto exemptions = set_and_not_blank("NO_PROXY");
    if (!exemptions) exemptions = set_and_not_blank("no_proxy");
    if (exemptions && http::no_proxy_matches(*exemptions, target->host)) return GatewayClient{};

    std::array<const char*, 4> names{};
    if (target->scheme == "http")
        names = {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"};
    else if (target->scheme == "https")
        names = {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
    else
        return fail(std::string(gateway_scheme_unsupported));

    for (const char* name : names) {
        auto value = set_and_not_blank(name);
        if (!value) continue;
        std::string checked = value->find("://") != std::string::npos ? *value : "http://" + *value;
        auto proxy = http::url_host(checked);
        if (!proxy || proxy->scheme != "http")
            return fail(std::string(name) + " is malformed or uses an unsupported proxy scheme");
        if (!http::proxy_url_accepted(*value)) return fail(std::string(name) + " is malformed or unsupported");
        return GatewayClient{.proxy_url = std::move(value)};
    }
    return GatewayClient{};
}

void set_gateway_roots(std::optional<std::filesystem::path> ca_file) {
    std::lock_guard lock(roots().mutex);
    roots().ca_file = std::move(ca_file);
}

}  // namespace quarn::history
