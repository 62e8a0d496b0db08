/*
 * Turns version text into a SemVer and orders two of them. parse_semver peels the text from the
 * right, build part first, then pre-release, then the three core numbers, and checks each piece
 * before going on. semver_less relies on those checks: numeric identifiers can be compared by
 * length because leading zeros were refused.
 */
#include "shell/updater/semver.hpp"

#include <charconv>
#include <tuple>

namespace quarn::shell::updater {
namespace {

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_identifier(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

// from_chars reports a value beyond 64 bits as an error, so 18446744073709551616 is refused, not
// wrapped.
bool read_number(std::string_view s, std::uint64_t& out) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Keeps empty pieces, so "1..2" gives "1", "", "2" and the callers can refuse it. The views point
// into the text passed in.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto dot = s.find('.');
        parts.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

// Numeric identifiers compare as numbers and sort before alphanumeric ones.
int compare_identifier(const std::string& a, const std::string& b) {
    bool a_num = is_digits(a), b_num = is_digits(b);
    if (a_num && b_num) {
        // Without leading zeros the longer number is the larger: "9" sorts before "10" with no
        // conversion that could overflow.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (a_num != b_num) return a_num ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    auto bad = [&] { return fail("\"" + std::string(text) + "\" is not a semantic version"); };
    std::string_view rest = text;
    // The build part is cut first because it may hold a "-", as in "1.0.0+a-b", which must not
    // start a pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto id : split_dots(rest.substr(plus + 1)))
            if (!is_identifier(id)) return bad();
        rest = rest.substr(0, plus);
    }
    SemVer version;
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto id : split_dots(rest.substr(dash + 1))) {
            if (!is_identifier(id) || (is_digits(id) && id.size() > 1 && id[0] == '0')) return bad();
            version.pre_release.emplace_back(id);
        }
        rest = rest.substr(0, dash);
    }
    auto core = split_dots(rest);
    if (core.size() != 3 || !read_number(core[0], version.major) || !read_number(core[1], version.minor) ||
        !read_number(core[2], version.patch))
        return bad();
    return version;
}

bool semver_less(const SemVer& a, const SemVer& b) {
    if (std::tie(a.major, a.minor, a.patch) != std::tie(b.major, b.minor, b.patch))
        return std::tie(a.major, a.minor, a.patch) < std::tie(b.major, b.minor, b.patch);
    // Of two plain releases with equal numbers neither is less; 1.0.0-rc.1 is less than 1.0.0.
    if (a.pre_release.empty() || b.pre_release.empty()) return !a.pre_release.empty() && b.pre_release.empty();
    for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i)
        if (int c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c < 0;
    // When the shared identifiers are equal the shorter list comes first: alpha before alpha.1.
    return a.pre_release.size() < b.pre_release.size();
}

}  // namespace quarn::shell::updater
