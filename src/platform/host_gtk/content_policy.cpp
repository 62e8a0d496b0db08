#include "platform/host_gtk/content_policy.hpp"

#include <algorithm>

#include "platform/log.hpp"

namespace quarn::host_gtk {

std::string page_policy(const AssetTable& assets, std::string_view fallback) {
    const Asset* asset = assets.find(policy_asset);
    if (!asset) return std::string(fallback);
    auto text = asset->decoded();
    if (!text) {
        log::line("host", "the page's policy file cannot be read (" + text.error() +
                              "); every asset goes out with only \"" + std::string(fallback) + "\"");
        return std::string(fallback);
    }
    std::string policy = std::move(*text);
    // A file written on another system may end its line with \r\n.
    while (!policy.empty() && (policy.back() == '\n' || policy.back() == '\r' || policy.back() == ' '))
        policy.pop_back();
    // One header line: a control character would end it or smuggle another header in.
    bool printable =
        std::ranges::all_of(policy, [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
    if (policy.empty() || !printable) {
        log::line("host", "the page's policy file is empty or not one line of text; every asset goes out with only \"" +
                              std::string(fallback) + "\"");
        return std::string(fallback);
    }
    return policy;
}

}  // namespace quarn::host_gtk
