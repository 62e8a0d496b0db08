// uninstall.hpp — everything the app can undo before the user drags it to the Trash: Codex's
// configuration given back, the app's own folders and Keychain items removed, the bundle shown in Finder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::shell {

inline constexpr std::string_view uninstall_done_text =
    "已清理 Codex 改动 / 用户数据 / keychain。请在 Finder 里把 quarn 拖到废纸篓完成卸载。";

// Gives Codex's configuration back to the user (the managed cleanup); its outcome is not looked at.
using CodexCleanup = std::function<Result<std::string>()>;

// Every step runs whatever the others did, and the answer is always uninstall_done_text. The folders in
// the home are removed only when the home is absolute; `bundle` (current_app_bundle) is revealed with
// `open -R` when there is one. The folder ~/.quarn and the items device_id, active_workspace and
// byok_channels stay.
std::string uninstall_quarn(const CodexCleanup& cleanup, const std::optional<std::filesystem::path>& bundle);

}  // namespace quarn::shell
