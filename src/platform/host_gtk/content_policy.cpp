/*
 * Picks the policy text sent with each asset: the two policy files are read out of the asset table
 * once, trimmed and checked, and one of the two is handed out by asset path. A missing, unreadable
 * or malformed file does not fail the caller; it yields the fallback, and the page's result is in
 * turn the fallback for the frame's.
 */
#include "platform/host_gtk/content_policy.hpp"

#include <algorithm>

#include "platform/log.hpp"

namespace quarn::host_gtk {

namespace {

std::string stored_policy(const AssetTable& assets, std::string_view path, std::string_view fallback) {
    const Asset* asset = assets.find(path);
    if (!asset) return std::string(fallback);
    auto text = asset->decoded();
    if (!text) {
        log::line("host", std::string(path) + " cannot be read: " + text.error());
        return std::string(fallback);
    }
    std::string policy = std::move(*text);
    while (!policy.empty() && (policy.back() == '\n' || policy.back() == ' ')) policy.pop_back();
    // One header line: a control character would end it or smuggle another header in.
    bool printable =
        std::ranges::all_of(policy, [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
    if (policy.empty() || !printable) {
        log::line("host", std::string(path) + " is not one line of text; sending the fallback rule");
        return std::string(fallback);
    }
    return policy;
}

}  // namespace

std::string page_policy(const AssetTable& assets, std::string_view fallback) {
    return stored_policy(assets, policy_asset, fallback);
}

const std::string& ContentPolicies::for_asset(std::string_view path) const {
    return path == feedback_frame_document ? feedback_frame : page;
}

ContentPolicies content_policies(const AssetTable& assets, std::string_view fallback) {
    std::string page = page_policy(assets, fallback);
    // The page's policy must be settled first, because it is the fallback here: with no usable
    // file at all, both members end up as `fallback`.
    std::string frame = stored_policy(assets, feedback_frame_policy_asset, page);
    return {.page = std::move(page), .feedback_frame = std::move(frame)};
}

}  // namespace quarn::host_gtk
