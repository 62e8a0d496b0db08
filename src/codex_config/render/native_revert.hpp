// native_revert.hpp — giving Codex back its own login: the voice sidecar stops, the stub goes and
// config.toml keeps only the user's text.
#pragma once

#include "platform/base/result.hpp"

namespace quarn::codex_config {

// Under WORKSPACE_SELECTION; callers must not hold it.
[[nodiscard]] Result<void> revert_to_native();

}  // namespace quarn::codex_config
