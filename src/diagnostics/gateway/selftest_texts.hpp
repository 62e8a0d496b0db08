// selftest_texts.hpp — the self-test's titles and details in Chinese and English. Marks "{}" are filled
// in order.
#pragma once

#include <string_view>

#include "text/bilingual_text.hpp"

namespace quarn::history::selftest_text {

using Text = BilingualText;

// The mark takes seconds, not milliseconds. Record puts this text in front of a failed step's own
// detail, or uses it alone when there is none.
inline constexpr Text limit_ran_out{"自检总时限 {} 秒已用完", "the self-test's overall limit of {} s ran out"};

inline constexpr Text login_title{"登录态（keychain access token）", "Login state (keychain access token)"};
inline constexpr Text keychain_failed{"读取 keychain 失败: {}", "Failed to read keychain: {}"};
inline constexpr Text no_access_token{"未找到 access token —— 请退出后重新登录",
                                      "No access token found —— please log out and log in again"};
inline constexpr Text access_token_found{"已找到 access token", "Found access token"};

inline constexpr Text config_title{"拉取配置 GET /api/v1/me/config", "Fetch config GET /api/v1/me/config"};
inline constexpr Text admin_network_error{"网络/DNS 错误: {}（检查到 admin 的网络/代理/防火墙）",
                                          "Network/DNS error: {} (check network/proxy/firewall to admin)"};
inline constexpr Text refresh_failed{"access 过期且 refresh 失败: {} —— 请重新登录",
                                     "access expired and refresh failed: {} —— please log in again"};
// Covers a repeated request that got no answer as well as one that got an error status, a second
// 401 included.
inline constexpr Text still_failed_after_refresh{"refresh 后仍失败: {}", "Still failed after refresh: {}"};
// First the parser's reason, then the redacted start of the body on a line of its own.
inline constexpr Text config_parse_failed{"解析失败: {}\n原始: {}", "Parse failed: {}\nraw: {}"};
inline constexpr Text config_fetched{"workspace_id {} · base_url {} · {} 个模型",
                                     "workspace_id {} · base_url {} · {} models"};
// Shown in place of a workspace id when neither the answer nor the keychain names one. It is a
// label for the reader and is not sent.
inline constexpr std::string_view server_default_workspace = "server-default";

inline constexpr Text codex_config_title{"Codex 配置落地（config.toml）", "Codex config written (config.toml)"};
inline constexpr Text no_codex_home{"无法解析 HOME / config.toml 路径", "Unable to resolve HOME / config.toml path"};
// Takes the path first and the system's reason second; both languages have to keep that order, as
// the marks carry no numbers.
inline constexpr Text config_read_failed{"读取 {} 失败: {}", "Failed to read {}: {}"};
// The first mark takes one of the two wire texts below, already in the run's language, and the
// second the path of the file.
inline constexpr Text provider_block_present{"含 quarn provider 块 · wire_api {} · {}",
                                             "has quarn provider block · wire_api {} · {}"};
inline constexpr Text wire_responses{"responses ✓", "responses ✓"};
inline constexpr Text wire_not_responses{"非 responses ✗", "not responses ✗"};
inline constexpr Text provider_block_missing{
    "缺 quarn direct-gateway 块（{}）—— 点「重新同步配置」重写",
    "missing quarn direct-gateway block ({}) —— click \"Re-sync config\" to rewrite"};

inline constexpr Text models_title{"网关 token 有效性 GET /models", "Gateway token validity GET /models"};
// Used for both gateway steps, since neither can run without a client.
inline constexpr Text proxy_setup_failed{
    "代理配置错误：{}。请修正或删除该变量后重启 quarn。",
    "Proxy configuration error: {}. Fix or remove the variable, then restart quarn."};
// The first mark is the transport's message, the second the gateway base that was tried.
inline constexpr Text gateway_network_error{
    "网络/DNS 错误: {}（本机到 {} 网络问题：代理/防火墙）",
    "Network/DNS error: {} (network issue from this machine to {}: proxy/firewall)"};
// Shared by the token check and the streaming request: the classified hint first, then the
// gateway's own text on the next line.
inline constexpr Text hint_and_raw{"{}\n原始: {}", "{}\nraw: {}"};
inline constexpr Text token_valid{"网关 token 有效，/models 可访问 ✓", "Gateway token valid, /models reachable ✓"};

// The title without a model, for a run in which none could be selected; the two below name the
// model, with or without the effort.
inline constexpr Text probe_title{"模型实测 POST /responses", "Model test POST /responses"};
inline constexpr Text probe_title_model{"模型实测 POST /responses（{}）", "Model test POST /responses ({})"};
inline constexpr Text probe_title_effort{"模型实测 POST /responses（{} · 推理 {}）",
                                         "Model test POST /responses ({} · effort {})"};
inline constexpr Text no_models{"配置无可用模型，跳过", "No models available in config, skipped"};
inline constexpr Text probe_passed{"通过 · {}ms · provider {} · id {}", "ok · {}ms · provider {} · id {}"};
// Fills the mark of a provider or id that the answer did not give, so a passed step keeps its
// three values in place.
inline constexpr std::string_view absent_value = "—";

}  // namespace quarn::history::selftest_text
