/*
 * Cuts addresses down by searching for their delimiters, without a full URL parser. One helper
 * rebuilds the address from the pieces it keeps and gives up on a malformed host; the other only
 * overwrites what precedes the last "@".
 */
#include "text/endpoint.hpp"

#include "platform/base/unicode.hpp"

namespace quarn::history {
namespace {

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '[' || c == ']';
}

// Quotes need not pair up: each end loses its whole run, of either kind.
std::string_view trim_quotes(std::string_view text) {
    while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> sanitize_endpoint(std::string_view text) {
    text = trim_quotes(unicode::trim(text));
    std::size_t separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    std::string_view scheme = text.substr(0, separator);
    std::string_view rest = text.substr(separator + 3);

    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view host = authority;
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) host = authority.substr(at + 1);
    host = unicode::trim(host);
    if (host.empty()) return std::nullopt;
    for (char c : host)
        if (!is_host_char(c)) return std::nullopt;

    std::string_view path;
    if (slash != std::string_view::npos) {
        path = rest.substr(slash);
        path = path.substr(0, path.find_first_of("?#"));
    }

    std::string out;
    out.reserve(scheme.size() + 3 + host.size() + path.size());
    out.append(scheme).append("://").append(host).append(path);
    return out;
}

std::string mask_proxy_url(std::string_view text) {
    std::size_t at = text.rfind('@');
    if (at == std::string_view::npos) return std::string(text);
    std::string out;
    std::size_t separator = text.find("://");
    if (separator != std::string_view::npos && separator + 3 < at) out.append(text.substr(0, separator + 3));
    out.append("***@").append(text.substr(at + 1));
    return out;
}

}  // namespace quarn::history
