// autostart.hpp — launch at login: the two commands and the one-time first-run decision.
// The preference and the first-run marker live in ~/.quarn.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "commands/dispatcher.hpp"
#include "platform/base/result.hpp"
#include "platform/host.hpp"

namespace quarn::shell {

[[nodiscard]] Result<void> set_autolaunch(Host& host, bool enable);
[[nodiscard]] Result<bool> autolaunch_is_enabled(Host& host);

// Binds set_autolaunch and autolaunch_is_enabled.
void bind_autostart_commands(CommandHandlers& handlers);

// A path under target/debug, target/release or any "builds" folder ("\" read as "/", ASCII case
// ignored).
bool is_development_build(std::string_view executable_path);

// Under the folder this program was built in: a build that was never installed, wherever that folder is.
bool is_uninstalled_build(const std::filesystem::path& executable);

// Runs once per user account; `executable` is the running program's path, none when unknown.
void maybe_enable_autostart_first_run(Host& host, const std::optional<std::filesystem::path>& executable);

// The running program's path, from /proc/self/exe.
std::optional<std::filesystem::path> current_executable();

}  // namespace quarn::shell
