// recommended_defaults.hpp — the four settings of the Codex app's own UI that the organisation
// recommends, written into Codex's global state file. The file is Codex's: it is rewritten with sorted
// keys and two-space indentation, and its previous bytes are kept beside it in ".bak".
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view codex_state_file_name = ".codex-global-state.json";
inline constexpr std::string_view defaults_no_home = "无法定位 HOME";
inline constexpr std::string_view defaults_no_state_file = "Codex 尚未生成全局状态文件（请先启动一次 Codex），已跳过";
inline constexpr std::string_view defaults_unchanged = "推荐默认已是当前值，无需改动";
inline constexpr std::string_view defaults_applied =
    "已应用推荐默认（Full Access / 跳过确认 / Bottom panel 打开）。重启 Codex 生效。";

// A message when nothing was written or the file was rewritten; an error when the file cannot be read,
// parsed or written. A file whose shape does not allow the change counts as unchanged.
[[nodiscard]] Result<std::string> write_recommended_defaults();

}  // namespace quarn::codex_config
