// registration.hpp — handing the curated marketplace "quarn-curated" to Codex's own command line, so
// Codex lists it among its marketplaces: the folder among the app's resources, or the organisation's
// manifest from the admin server stored as a checked snapshot.
// Both block their caller until Codex's command line (bounded by `limit`), the requests and the
// read-back audit have finished.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "codex_config/plugin_commands.hpp"
#include "platform/base/result.hpp"
#include "platform/host.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view no_codex_cli = "未找到 Codex 可执行文件（请确认已安装 Codex）";
inline constexpr std::string_view no_marketplace_resource = "未找到 quarn-curated manifest（资源缺失）";
inline constexpr std::string_view unauthorized_again = "鉴权失败（请重新登录）";

// Registers the resource folder. Leaves the curated source and the activity log alone.
[[nodiscard]] Result<std::string> register_quarn_marketplace(const AppHandle& app,
                                                             std::chrono::milliseconds limit = marketplace_add_timeout);

// Fetches the manifest (one token refresh after a 401) before taking any lock, then, under
// voice::START_ADMISSION and WORKSPACE_SELECTION: refuses a session, workspace or local intent that
// moved since the capture, stores the snapshot, registers it and, only when Codex accepted it,
// activates, audits and records it. The handoff marker and ChatGPT mode do not stop it.
[[nodiscard]] Result<std::string> register_quarn_marketplace_remote(
    std::string_view admin_base, std::chrono::milliseconds limit = marketplace_add_timeout);

}  // namespace quarn::codex_config
