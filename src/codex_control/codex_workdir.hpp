// codex_workdir.hpp — where the Codex app's default work folder ("Documents/Codex" in the home) really
// lives: the user may replace that folder by a symbolic link to a folder of their choice. A default
// folder that holds anything is never touched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "commands/dispatcher.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_control {

// "Documents/Codex" in the home folder; none when the home is unset, empty or relative.
std::optional<std::filesystem::path> codex_default_workdir();

// The link's target as stored, invalid UTF-8 replaced; none when there is no home or the path is not a
// symbolic link.
std::optional<std::string> get_codex_workdir();

// Points the default work folder at `target` (an absolute folder, created when missing) and answers the
// user's success text; the error is the user's text for the step that failed.
[[nodiscard]] Result<std::string> set_codex_workdir(const std::string& target);

// get_codex_workdir and set_codex_workdir.
void bind_workdir_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::codex_control
