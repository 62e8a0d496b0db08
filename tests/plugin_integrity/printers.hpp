// printers.hpp — readable failure output for the records of plugin_integrity.
#pragma once

#include <ostream>

#include "plugin_integrity/plugin_state.hpp"
#include "plugin_integrity/runtime_skills.hpp"

namespace quarn::plugin_integrity {

inline void PrintTo(const PluginState& p, std::ostream* os) {
    *os << p.key() << (p.enabled ? " (enabled)" : " (not enabled)");
}

inline void PrintTo(const RuntimeSkill& s, std::ostream* os) {
    *os << s.name << " at " << s.path << (s.enabled ? " (enabled)" : " (not enabled)");
}

}  // namespace quarn::plugin_integrity
