// lan_ip.hpp — the address a phone on the same network reaches this machine at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quarn::bridge {

// One address of one network interface, as the operating system lists them.
struct InterfaceAddress {
    std::string name{};
    std::optional<std::array<std::uint8_t, 4>> ipv4{};  // none for other families
    bool loopback_interface = false;
};

// The first IPv4 address that is not loopback (neither 127.0.0.0/8 nor on a loopback interface), in
// dotted decimal; none when there is none.
std::optional<std::string> lan_ip(std::span<const InterfaceAddress> interfaces);

// lan_ip over the operating system's list; none when the list cannot be read.
std::optional<std::string> lan_ip();

}  // namespace quarn::bridge
