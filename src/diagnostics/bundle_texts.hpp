// bundle_texts.hpp — the diagnostic bundle's fixed labels in Chinese and English.
#pragma once

#include <string_view>

#include "text/bilingual_text.hpp"

namespace quarn::history::bundle_text {

using Text = BilingualText;

inline constexpr Text system_title{"系统与客户端", "System & client"};
inline constexpr Text config_title{"quarn 配置（config.toml）", "quarn config (config.toml)"};
inline constexpr Text config_unreadable{"读取 config.toml 失败", "failed to read config.toml"};
inline constexpr Text network_title{"本地网络环境", "Local network environment"};
inline constexpr Text system_proxy{"系统代理", "System proxy"};
inline constexpr Text proxy_unavailable{"获取失败（scutil）", "unavailable (scutil failed)"};
inline constexpr Text direct{"直连", "Direct"};
inline constexpr Text certificate{"证书颁发者: 暂不可得（客户端依赖限制）",
                                  "Certificate issuer: unavailable (client dependency limitation)"};
inline constexpr Text errors_title{"最近错误（本地）", "Recent errors (local)"};
inline constexpr Text no_errors{"（无记录）", "(none)"};
inline constexpr Text selftest_title{"连接自检", "Connection self-test"};
inline constexpr Text no_address{"无解析记录", "no records"};
inline constexpr Text resolution_failed{"解析失败: ", "resolution failed: "};

// What section 1 writes when the Keychain holds no workspace choice.
inline constexpr std::string_view server_default_workspace = "server-default";

}  // namespace quarn::history::bundle_text
