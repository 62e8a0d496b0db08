#include "codex_config/curated_readback.hpp"

#include "plugin_integrity/readback_audit.hpp"

namespace quarn::plugin_integrity {

void audit_curated_plugin_readback(const CuratedSnapshot& snapshot) {
    audit_curated_catalog(snapshot.plugins);
}

}  // namespace quarn::plugin_integrity
