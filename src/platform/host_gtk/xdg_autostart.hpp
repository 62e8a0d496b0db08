// xdg_autostart.hpp — the app's XDG desktop entries: the login item that starts it with "--autostart",
// and the handler of the quarn: link scheme.
// The folder is $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; read afresh on every call.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::host_gtk {

inline constexpr std::string_view autostart_file_name = "quarn.desktop";

[[nodiscard]] Result<std::filesystem::path> autostart_entry_path();

// The entry's text: Exec quoted as the desktop-entry format asks, then "--autostart".
std::string autostart_entry(const std::filesystem::path& executable);

// Both writers refuse a program path holding a control character (a line feed above all).
[[nodiscard]] Result<void> enable_autostart(const std::filesystem::path& executable);
// Removing an absent entry succeeds.
[[nodiscard]] Result<void> disable_autostart();
// The entry exists and is not marked Hidden=true.
[[nodiscard]] Result<bool> autostart_enabled();

// The desktop entry that makes the session hand quarn: links to the app
// ($XDG_DATA_HOME/applications/quarn-url-handler.desktop, else ~/.local/share/applications), rewritten
// only when its text changed.
[[nodiscard]] Result<std::filesystem::path> url_handler_entry_path();
std::string url_handler_entry(const std::filesystem::path& executable);
[[nodiscard]] Result<void> register_url_handler(const std::filesystem::path& executable);

// A quoted Exec argument: "…" with ", `, $ and \ escaped.
std::string desktop_exec_quote(std::string_view argument);

}  // namespace quarn::host_gtk
