#include "shell/version.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

namespace quarn::shell {
namespace {

std::uint64_t part_number(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || end != part.data() + part.size()) return 0;
    return value;
}

std::vector<std::uint64_t> parts(std::string_view version) {
    std::vector<std::uint64_t> out;
    for (;;) {
        auto dot = version.find('.');
        out.push_back(part_number(version.substr(0, dot)));
        if (dot == std::string_view::npos) return out;
        version.remove_prefix(dot + 1);
    }
}

}  // namespace

bool version_lt(std::string_view a, std::string_view b) {
    auto pa = parts(a), pb = parts(b);
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        std::uint64_t x = i < pa.size() ? pa[i] : 0;
        std::uint64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y;
    }
    return false;
}

}  // namespace quarn::shell
