// network_section.hpp — the bundle's view of the local network: proxy variables, the system proxy, and
// name resolution and reachability of the gateway and the download server.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "diagnostics/dns_probe.hpp"

namespace quarn::history {

// The two hosts the section probes and how; production takes them from the build settings, tests aim
// them at loopback servers.
struct NetworkProbes {
    std::string gateway_host{};
    std::string download_host{};
    std::optional<std::filesystem::path> ca_file{};  // none: the system's roots
    Resolver resolve{};                              // none: the system resolver
};

// The gateway probe host and the host of the download server's origin.
NetworkProbes build_network_probes();

// A proxy variable's value as the bundle shows it: user information as "***@", the rest redacted.
std::string shown_proxy_value(std::string_view value);

// The section's lines, each ending in a line feed, without its heading.
std::string network_section(const NetworkProbes& probes, bool english);

}  // namespace quarn::history
