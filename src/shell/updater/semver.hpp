// semver.hpp — semantic versions (MAJOR.MINOR.PATCH, an optional pre-release and build) and their order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn::shell::updater {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release{};  // the dot-separated identifiers after "-"
};

// Fails for anything that is not a semantic version (leading zeros, empty identifiers, a "v" prefix).
[[nodiscard]] Result<SemVer> parse_semver(std::string_view text);

// Precedence: the build part is ignored, a pre-release sorts before its release.
bool semver_less(const SemVer& a, const SemVer& b);

}  // namespace quarn::shell::updater
