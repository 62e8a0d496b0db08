// give_back.hpp — the steps the revert to native and the managed cleanup share. Private to this folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

// Moves the voice start epoch, stops the sidecar and takes the voice block out of config.toml (when
// there is a Codex home). The first failure is returned unchanged.
[[nodiscard]] Result<void> stop_voice_for_give_back();

// What config.toml keeps once the app lets go: the user's text without its leading white space.
std::string native_config_text(std::string_view text);

// Removes auth.json when it is the stub (a failed removal still counts); true when it was the stub.
bool remove_auth_stub();

}  // namespace quarn::codex_config
