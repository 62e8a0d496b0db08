// content_policy.hpp — the Content-Security-Policy sent with every asset of the app's scheme. The page's
// build writes it from the build settings into its own folder, so the page and its policy always name the
// same admin server (a page built for a loopback organisation gets that origin).
#pragma once

#include <string>
#include <string_view>

#include "platform/host_gtk/asset_table.hpp"

namespace quarn::host_gtk {

inline constexpr std::string_view policy_asset = "/content-security-policy.txt";

// The feedback frame's document loads the hosted widget's script, which the page's policy forbids, so it
// has a policy of its own, written by the build beside the page's.
inline constexpr std::string_view feedback_frame_document = "/feedback-frame.html";
inline constexpr std::string_view feedback_frame_policy_asset = "/feedback-frame.content-security-policy.txt";

// The policy `assets` carries; a table without a usable one (a test's own page) gets `fallback`.
std::string page_policy(const AssetTable& assets, std::string_view fallback);

struct ContentPolicies {
    std::string page;
    std::string feedback_frame;

    // The feedback frame's document gets its own policy; every other asset the page's.
    const std::string& for_asset(std::string_view path) const;
};

// A table without a usable frame policy gives the frame document the page's, under which the widget's
// script cannot load.
ContentPolicies content_policies(const AssetTable& assets, std::string_view fallback);

}  // namespace quarn::host_gtk
