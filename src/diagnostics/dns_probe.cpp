#include "diagnostics/dns_probe.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "diagnostics/bundle_texts.hpp"

namespace quarn::history {
namespace {

std::optional<std::string> address_text(const addrinfo& entry) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* address = nullptr;
    if (entry.ai_family == AF_INET)
        address = &reinterpret_cast<const sockaddr_in*>(entry.ai_addr)->sin_addr;
    else if (entry.ai_family == AF_INET6)
        address = &reinterpret_cast<const sockaddr_in6*>(entry.ai_addr)->sin6_addr;
    if (!address || !::inet_ntop(entry.ai_family, address, text, sizeof text)) return std::nullopt;
    return std::string(text);
}

}  // namespace

Result<std::vector<std::string>> system_resolve(std::string_view host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    int code = ::getaddrinfo(std::string(host).c_str(), "443", &hints, &found);
    if (code != 0) {
        int error = errno;
        return fail(code == EAI_SYSTEM ? std::string(std::strerror(error)) : std::string(::gai_strerror(code)));
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    std::vector<std::string> addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next)
        if (auto text = address_text(*entry)) addresses.push_back(std::move(*text));
    return addresses;
}

std::string probe_dns(std::string_view host, bool english, const Resolver& resolve) {
    auto addresses = resolve ? resolve(host) : system_resolve(host);
    if (!addresses) return std::string(bundle_text::resolution_failed.in(english)) + addresses.error();
    if (addresses->empty()) return std::string(bundle_text::no_address.in(english));
    std::string line;
    for (std::size_t i = 0; i < addresses->size() && i < dns_addresses_shown; ++i) {
        if (i) line += ", ";
        line += (*addresses)[i];
    }
    return line;
}

}  // namespace quarn::history
