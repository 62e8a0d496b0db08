#include "bridge/lan_ip.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

namespace quarn::bridge {

std::optional<std::string> lan_ip(std::span<const InterfaceAddress> interfaces) {
    for (const auto& entry : interfaces) {
        if (!entry.ipv4 || entry.loopback_interface || (*entry.ipv4)[0] == 127) continue;
        const auto& b = *entry.ipv4;
        return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
               std::to_string(b[3]);
    }
    return std::nullopt;
}

std::optional<std::string> lan_ip() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<InterfaceAddress> interfaces;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        InterfaceAddress entry{.name = it->ifa_name ? it->ifa_name : "",
                               .loopback_interface = (it->ifa_flags & IFF_LOOPBACK) != 0};
        if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET) {
            sockaddr_in address{};
            std::memcpy(&address, it->ifa_addr, sizeof address);
            std::array<std::uint8_t, 4> bytes{};
            std::memcpy(bytes.data(), &address.sin_addr.s_addr, 4);  // network order: first byte first
            entry.ipv4 = bytes;
        }
        interfaces.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return lan_ip(interfaces);
}

}  // namespace quarn::bridge
