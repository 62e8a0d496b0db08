// tray_menu.hpp — the tray icon's menu and what its items and clicks do.
// Both handlers run on the main thread; the Codex item's text is kept current by the status poller.
#pragma once

#include <functional>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/host.hpp"

namespace quarn::shell {

inline constexpr std::string_view tray_codex_item = "tray_codex";

// What the Codex item does when chosen; the app wires in the Codex control of its build.
struct TrayCodexActions {
    std::function<void(const AppHandle&)> act{};
};

TraySpec tray_spec(const AppHandle& app, TrayCodexActions codex);

// Fails when the framework cannot make the menu or the icon.
[[nodiscard]] Result<void> build_tray(const AppHandle& app, TrayCodexActions codex);

void on_tray_menu_event(const AppHandle& app, std::string_view item_id, const TrayCodexActions& codex);
void on_tray_icon_event(const AppHandle& app, const TrayIconEvent& event);

}  // namespace quarn::shell
