// plugin_switch.hpp — switching one Codex plugin on or off: the app's disabled list first, then the
// `enabled` line of the plugin's table in config.toml, then an activity record.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

// config.toml with the first `enabled…` key line of the first `[plugins."<plugin>"]` table replaced by
// `enabled = true|false` (no indentation, no comment). The search stops at the next header; a missing
// table or line adds nothing. The text comes back as lines joined by line feeds: a carriage return
// before a line feed and the final line feed are dropped, whether or not a line changed.
std::string set_plugin_enabled_line(std::string_view config_text, std::string_view plugin, bool enabled);

// The command `set_plugin_enabled`. A failure to write the disabled list is returned at once (nothing
// else is done); config.toml that is missing, unreadable or not writable is skipped without a word. The
// config.toml edit runs inside voice::with_start_admission, serialised with the configuration writer,
// and replaces the file through a sibling with its mode. Records "plugin.enable".
[[nodiscard]] Result<void> set_plugin_enabled(std::string_view plugin, bool enabled);

}  // namespace quarn::codex_config
