// shared_plugins.hpp — the organisation's side of plugins on the admin server: the curated marketplace
// manifest, and plugin sources that members share with each other.
// The admin base comes from the page and loses its trailing "/" only; these requests never fall back
// to QUARN_ADMIN_URL. Each waits at most 30 s; only a 401 is retried, once, after a token refresh.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

struct MarketplaceUnauthorized {};
// The server's 401, or "marketplace 请求失败: {}" / "读取响应失败: {}".
using MarketplaceError = std::variant<MarketplaceUnauthorized, std::string>;

// GET {base}/api/v1/me/marketplace with the bearer and X-Device-Id; no refresh.
// The manifest's body text, not parsed.
[[nodiscard]] std::expected<std::string, MarketplaceError> fetch_marketplace(std::string_view admin_base,
                                                                             std::string_view access_token);

// The manifest for the resync flow: fetch_marketplace's body, absent on any failure (401 included; no
// refresh here).
std::optional<std::string> fetch_curated_manifest(std::string_view admin_base, std::string_view access_token);

// The body POST /api/v1/me/shared-plugins sends: {"category", "name", "source"} in this order, the
// values as given (a missing category is null).
std::string shared_plugin_body(std::string_view name, std::string_view source,
                               const std::optional<std::string_view>& category);

// The command `share_plugin`. Errors: the Keychain's text, "未登录", the refresh's own text after a 401,
// or "分享失败: {}".
[[nodiscard]] Result<void> share_plugin(std::string_view admin_base, std::string_view name, std::string_view source,
                                        const std::optional<std::string_view>& category);

// The command `list_shared_plugins`: the reply's body text, whatever it holds. Errors: the Keychain's
// text, "未登录", the refresh's own text after a 401, a body read error's own text, or
// "共享列表请求失败: {}".
[[nodiscard]] Result<std::string> list_shared_plugins(std::string_view admin_base);

}  // namespace quarn::codex_config
