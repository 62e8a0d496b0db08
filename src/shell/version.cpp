/*
 * Compares versions by splitting each text at its dots into numbers, then looking for the first
 * position where the two lists differ.
 */
#include "shell/version.hpp"

#include <cstdint>
#include <vector>

#include "platform/base/decimal.hpp"

namespace quarn::shell {
namespace {

std::vector<std::uint64_t> parts(std::string_view version) {
    std::vector<std::uint64_t> out;
    for (;;) {
        auto dot = version.find('.');
        out.push_back(plus_decimal_u64(version.substr(0, dot)).value_or(0));
        if (dot == std::string_view::npos) return out;
        version.remove_prefix(dot + 1);
    }
}

}  // namespace

bool version_lt(std::string_view a, std::string_view b) {
    auto pa = parts(a), pb = parts(b);
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        // The shorter list reads as padded with zeros. "1.10" against "1.9" compares 10 with 9, so
        // it is not older.
        std::uint64_t x = i < pa.size() ? pa[i] : 0;
        std::uint64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y;
    }
    return false;
}

}  // namespace quarn::shell
