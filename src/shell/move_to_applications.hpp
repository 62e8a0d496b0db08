// move_to_applications.hpp — copying the running bundle into the Applications folder and starting the
// copy there. The copy goes to a hidden sibling first and is renamed into place; an older copy of the
// same name is moved aside and removed only once the new one stands, so a failed copy loses nothing.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/host.hpp"

namespace quarn::shell {

inline constexpr std::string_view no_bundle_error = "无法解析当前 app bundle 路径";
inline constexpr std::string_view no_app_name_error = "无法解析 app 名";
inline constexpr std::string_view remove_old_error_prefix = "移除同名旧版失败: ";
inline constexpr std::string_view ditto_start_error_prefix = "ditto 失败: ";
inline constexpr std::string_view copy_failed_error = "复制到 /Applications 失败（可能无写权限）";
// Moving the running bundle onto itself would delete it.
inline constexpr std::string_view already_there_error = "当前 app 已在 /Applications 中运行，无需移动";

// A copy that hangs this long is ended and counts as failed; a bundle copies in seconds.
inline constexpr std::chrono::minutes copy_time_limit{5};

// Copies `bundle` (the running one, current_app_bundle) to the Applications folder, starts the copy
// with `open -a` and exits the app with 0. On an error the app keeps running.
[[nodiscard]] Result<void> move_to_applications(Host& host, const std::optional<std::filesystem::path>& bundle);

}  // namespace quarn::shell
