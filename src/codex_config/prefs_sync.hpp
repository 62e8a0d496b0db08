// prefs_sync.hpp — keeping the user's text of AGENTS.md in step with the copy the admin server keeps
// for the user, in either direction; our block is never sent and never touched.
// The marker .quarn-prefs-sync.json remembers the text and the server's stamp of the last exchange and
// changes only after one succeeded. Stamps are compared as bytes, never parsed as times.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view prefs_path = "/api/v1/me/prefs";
inline constexpr std::string_view prefs_not_signed_in = "未登录";
inline constexpr std::string_view prefs_skipped = "basic：跳过同步";
inline constexpr std::string_view prefs_up_to_date = "已是最新，无需同步";
inline constexpr std::string_view prefs_uploaded = "已上传本地 AGENTS.md 到云端";
inline constexpr std::string_view prefs_sync_failed_summary = "同步远程配置";

// Whether `later` comes after `earlier` in byte order (unsigned bytes; a longer text after its prefix).
bool stamp_after(std::string_view later, std::string_view earlier);

// One exchange with the admin server at `admin_base`: the result text or the error text. Blocks for up
// to 20 s per request; run it off the main thread.
[[nodiscard]] Result<std::string> sync_prefs_blocking(std::string_view admin_base);

// sync_prefs_blocking, then one "config.sync" activity for its outcome.
[[nodiscard]] Result<std::string> sync_prefs_recorded(std::string_view admin_base);

}  // namespace quarn::codex_config
