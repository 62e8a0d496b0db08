// readback_audit.hpp — after a curated snapshot is active: what Codex really made of it, written as one
// activity record ("catalog.plugin.readback" or "catalog_active_plugin_stale"). Nothing reaches the
// caller, not even a failure: a later ensure or resync audits again.
#pragma once

#include <set>
#include <string>

#include "plugin_integrity/runtime_skills.hpp"

namespace quarn::plugin_integrity {

// Reads Codex's plugin listing, its plugin cache and the skills an app-server loads for the current
// folder, compares them with `catalog` (the plugin names of the curated snapshot) and records the
// outcome. Blocks for the listing plus at most the two app-server waits.
void audit_curated_catalog(const std::set<std::string>& catalog, RuntimeWaits waits = {});

}  // namespace quarn::plugin_integrity
