// curated_readback.hpp — after a curated snapshot is active, what Codex really made of it, recorded as one
// activity record. Nothing reaches the caller, not even a failure.
#pragma once

#include "codex_config/curated_snapshot.hpp"

namespace quarn::plugin_integrity {

void audit_curated_plugin_readback(const CuratedSnapshot& snapshot);

}  // namespace quarn::plugin_integrity
