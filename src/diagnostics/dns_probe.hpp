// dns_probe.hpp — what the system resolver makes of a host name, as one line in the bundle's language.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn::history {

inline constexpr std::size_t dns_addresses_shown = 4;

// The addresses of a host as IP texts (dotted IPv4, IPv6 without port) in the resolver's order, or
// the resolver's message.
using Resolver = std::function<Result<std::vector<std::string>>(std::string_view host)>;

// getaddrinfo for the host with port 443, one entry per address.
Result<std::vector<std::string>> system_resolve(std::string_view host);

// The first four addresses joined with ", ", "no records" when there are none, or "resolution failed: "
// and the resolver's message; `resolve` none: the system resolver.
std::string probe_dns(std::string_view host, bool english, const Resolver& resolve = {});

}  // namespace quarn::history
