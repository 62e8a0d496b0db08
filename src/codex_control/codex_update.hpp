// codex_update.hpp — updating the Codex app through its Homebrew cask, comparing its version with the
// cask's, and switching the app's own automatic update on or off.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_control {

inline constexpr std::string_view codex_cask = "codex-app";

struct CodexUpdate {
    std::optional<std::string> installed{};  // the cached version
    std::optional<std::string> latest{};     // what Homebrew offers
    bool update_available = false;

    json::Record to_json() const;  // installed, latest, update_available
};

// `brew upgrade --cask codex-app`; blocks for the whole run. Success texts: "Codex 已是最新版本" (also
// when Homebrew refuses because nothing is newer) or "Codex 已更新到 <version>".
[[nodiscard]] Result<std::string> codex_update();

// The version in the first line of `brew info` output: its first white-space separated piece that
// starts with an ASCII digit, trailing commas removed.
std::optional<std::string> latest_from_brew_info(std::string_view output);

// Never fails: a missing Homebrew or unreadable output gives a null latest and no update.
CodexUpdate codex_check_update_blocking();

// Writes both update keys (the check key first; the second only when the first worked) and answers
// the switch as read back.
[[nodiscard]] Result<bool> set_codex_auto_update(bool enabled);

}  // namespace quarn::codex_control
