#include "platform/host_gtk/content_policy.hpp"

#include <algorithm>

#include "platform/log.hpp"

namespace quarn::host_gtk {

std::string page_policy(const AssetTable& assets, std::string_view fallback) {
    const Asset* asset = assets.find(policy_asset);
    if (!asset) return std::string(fallback);
    auto text = asset->decoded();
    if (!text) {
        log::line("host", "the page's policy cannot be read: " + text.error());
        return std::string(fallback);
    }
    std::string policy = std::move(*text);
    while (!policy.empty() && (policy.back() == '\n' || policy.back() == ' ')) policy.pop_back();
    // One header line: a control character would end it or smuggle another header in.
    bool printable =
        std::ranges::all_of(policy, [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
    if (policy.empty() || !printable) {
        log::line("host", "the page's policy is not one line of text; sending the fallback rule");
        return std::string(fallback);
    }
    return policy;
}

}  // namespace quarn::host_gtk
