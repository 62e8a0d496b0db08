#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/base/ascii.hpp"
#include "platform/http.hpp"

namespace quarn::http {
namespace {

struct Address {
    int family = 0;
    std::array<unsigned char, 16> bytes{};
    int bits() const { return family == AF_INET ? 32 : 128; }
};

std::optional<Address> ip_address(std::string text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    Address a;
    if (inet_pton(AF_INET, text.c_str(), a.bytes.data()) == 1) {
        a.family = AF_INET;
        return a;
    }
    if (inet_pton(AF_INET6, text.c_str(), a.bytes.data()) == 1) {
        a.family = AF_INET6;
        return a;
    }
    return std::nullopt;
}

bool same_network(const Address& host, const Address& net, int bits) {
    if (host.family != net.family || bits < 0 || bits > host.bits()) return false;
    int whole = bits / 8, rest = bits % 8;
    if (std::memcmp(host.bytes.data(), net.bytes.data(), static_cast<std::size_t>(whole)) != 0) return false;
    if (rest == 0) return true;
    auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (host.bytes[whole] & mask) == (net.bytes[whole] & mask);
}

bool entry_matches(std::string_view entry, const std::string& host, const std::optional<Address>& host_ip) {
    if (host_ip) {
        auto slash = entry.find('/');
        auto net = ip_address(std::string(entry.substr(0, slash)));
        if (!net) return false;
        int bits = net->bits();
        if (slash != std::string_view::npos) {
            auto digits = entry.substr(slash + 1);
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
            if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return false;
        }
        return same_network(*host_ip, *net, bits);
    }
    while (entry.starts_with('.')) entry.remove_prefix(1);
    while (entry.ends_with('.')) entry.remove_suffix(1);
    if (entry.empty()) return false;
    std::string name = ascii_lower(entry);
    if (host == name) return true;
    return host.size() > name.size() && host.ends_with(name) && host[host.size() - name.size() - 1] == '.';
}

}  // namespace

bool no_proxy_matches(std::string_view list, std::string_view host_text) {
    std::string host = ascii_lower(host_text);
    while (host.ends_with('.')) host.pop_back();
    auto host_ip = ip_address(host);
    constexpr std::string_view separators = ", \t\r\n";
    for (std::size_t pos = 0; pos < list.size();) {
        std::size_t start = list.find_first_not_of(separators, pos);
        if (start == std::string_view::npos) break;
        std::size_t end = list.find_first_of(separators, start);
        auto entry = list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        pos = end == std::string_view::npos ? list.size() : end;
        if (entry == "*" || entry_matches(entry, host, host_ip)) return true;
    }
    return false;
}

}  // namespace quarn::http
