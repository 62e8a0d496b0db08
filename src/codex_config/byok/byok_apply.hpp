// byok_apply.hpp — pointing Codex at a member's own provider: model catalog, config.toml and the
// auth.json stub, written under voice::START_ADMISSION so an ensure or resync write never interleaves.
// A failure after the catalog leaves it with the old config.toml; one after config.toml leaves the
// old or missing stub. The key reaches config.toml (0600) and no error or log line.
#pragma once

#include <string_view>
#include <vector>

#include "codex_config/byok/channel.hpp"
#include "codex_config/sync/apply_result.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view channel_without_models = "BYOK channel 未提供可用模型";
inline constexpr std::string_view config_without_models = "未提供任何模型";
inline constexpr std::string_view base_url_refused = "BYOK baseUrl 必须使用 https（http 仅限本机地址）";

// Stores the validated list first (it stays whatever fails later), then applies its first enabled
// direct channel with a marker line; without one the empty result, Codex's files untouched.
[[nodiscard]] Result<ApplyResult> apply_byok_channels(std::vector<ByokChannel> channels, std::string_view plan);

// Stores nothing. In ChatGPT login mode Codex is reverted to its own login instead. The base URL must
// be https, or http to a loopback host, since Codex sends the key there.
[[nodiscard]] Result<ApplyResult> apply_byok_config(std::string_view base_url, std::string_view api_key,
                                                    const std::vector<std::string>& models, std::string_view plan);

}  // namespace quarn::codex_config
