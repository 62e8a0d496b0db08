// content_policy.hpp — the Content-Security-Policy sent with every asset of the app's scheme. The page's
// build writes it from the build settings into its own folder, so the page and its policy always name the
// same admin server (a page built for a loopback organisation gets that origin).
#pragma once

#include <string>
#include <string_view>

#include "platform/host_gtk/asset_table.hpp"

namespace quarn::host_gtk {

inline constexpr std::string_view policy_asset = "/content-security-policy.txt";

// The policy `assets` carries; a table without a usable one (a test's own page) gets `fallback`.
std::string page_policy(const AssetTable& assets, std::string_view fallback);

}  // namespace quarn::host_gtk
