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

// What config.toml keeps once an older version's take-over is given back without a record: the user's
// text without its leading white space.
std::string native_config_text(std::string_view text);

struct GiveBackOutcome {
    bool config_changed = false;  // config.toml was rewritten or removed
    bool stub_removed = false;
};

// Gives config.toml and auth.json back: the user's bytes from before the take-over, with what Codex or
// the user changed since merged in; the user's auth.json renamed back. A file the app never took over is
// left alone. The record is removed once both are back. Failures are the system's text.
[[nodiscard]] Result<GiveBackOutcome> give_back_codex_files();

}  // namespace quarn::codex_config
