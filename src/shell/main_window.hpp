// main_window.hpp — the one window "main": how it is built, shown again, hidden on close, and the
// layout fix that pins the webview to the window's content area.
// Everything here runs on the main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/host.hpp"

namespace quarn::shell {

inline constexpr std::string_view main_window_label = "main";

// False when any launch argument, the program path included, is exactly "--autostart".
bool main_window_visible(const std::vector<std::string>& args_with_program);

// The watchdog script injected into every page load of the main window.
std::string_view boot_script();

WindowSpec main_window_spec(bool visible, std::function<void(PageLoadEvent)> on_page_load);

// Reports the build stages around host.build_window and hands the layout fix to the webview.
[[nodiscard]] Result<void> build_main_window(Host& host, bool visible, std::function<void(PageLoadEvent)> on_page_load);

// Show, un-minimise and focus (each failure ignored), then the layout fix. Nothing without the window.
void show_main_window(Host& host);

// Queues fix_webview_layout for the main window; "webview-layout-unavailable" when it cannot be queued.
void queue_layout_fix(Host& host);

void fix_webview_layout(NativeWebview& view);

// A close request of "main" hides it instead. True when the event was handled here.
bool on_window_event(Host& host, std::string_view label, WindowEvent event);

}  // namespace quarn::shell
