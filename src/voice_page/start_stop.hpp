// start_stop.hpp — the voice page's start and stop: voice only runs on top of the app's own, current
// takeover of Codex (managed mode on, signed in, config.toml on the quarn provider with exactly the
// gateway and token the admin server hands out now, auth.json the app's stub).
// Lock order: START_ADMISSION (the capture only), WORKSPACE_SELECTION, PROCESS.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/base/result.hpp"
#include "voice/process_slot.hpp"

namespace quarn::voice {

[[nodiscard]] Result<Status> voice_sidecar_start_impl();

// Every step runs even after a failure (epoch, sidecar, the block in `config_path`); the first error
// is the result.
[[nodiscard]] Result<Status> voice_sidecar_stop_impl_with_hooks(
    const std::optional<std::filesystem::path>& config_path);

}  // namespace quarn::voice
