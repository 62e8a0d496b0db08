// host.hpp — what the core needs of the desktop framework: broadcasting events to the page,
// hopping to the main thread, exiting, the launch arguments and the package version.
// The GTK/WebKitGTK host implements it for the real app; tests use FakeHost.
// Thread rule: emit, post_to_main, exit, the tray item setters and autostart are safe from any thread;
// everything else runs on the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace quarn {

struct LogicalSize {
    double width = 0;
    double height = 0;
};

// The native webview as the layout fix sees it; valid only inside the task given to with_webview.
class NativeWebview {
public:
    virtual ~NativeWebview() = default;
    virtual bool has_parent() const = 0;
    // Lets the parent and the webview grow with the window, gives the webview the parent's bounds and
    // lays the parent out at once.
    virtual void fit_to_parent() = 0;
    virtual LogicalSize frame() const = 0;
};

enum class PageLoadEvent { started, finished };

struct WindowSpec {
    std::string label{};
    std::string page{};  // path in the embedded asset table, such as "index.html"
    std::string title{};
    LogicalSize size{};
    LogicalSize min_size{};
    bool visible = true;
    // Page scripts run at the start of every load of the top frame, after the host's bridge.
    std::vector<std::string> init_scripts{};
    std::function<void(PageLoadEvent)> on_page_load{};
};

enum class WindowEvent { close_requested, other };

// What the run loop tells the app: a quit delivers exit_requested and then exit.
enum class RunEvent { exit_requested, exit, reopen, other };

// True when the handler took care of the event, which then gets no default handling.
using WindowEventHandler = std::function<bool(std::string_view label, WindowEvent event)>;

struct TrayMenuItem {
    std::string id{};  // empty for a separator
    std::string text{};
    bool separator = false;
};

enum class TrayButton { left, right, middle };
enum class TrayButtonState { up, down };

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    Kind kind = Kind::click;
    TrayButton button = TrayButton::left;
    TrayButtonState state = TrayButtonState::up;
};

struct TraySpec {
    std::string id{};
    std::string tooltip{};
    std::vector<TrayMenuItem> menu{};
    bool menu_on_left_click = false;
    std::function<void(std::string_view item_id)> on_menu{};
    std::function<void(const TrayIconEvent&)> on_icon{};
};

class Host {
public:
    virtual ~Host() = default;

    // Broadcasts `payload_json` (a JSON text) as `event` to every window.
    // Thread-safe; never waits for the main loop. Fails only when the event cannot be queued.
    [[nodiscard]] virtual Result<void> emit(std::string_view event, std::string payload_json) = 0;

    // Runs `task` on the main thread, after the current callback returns. Thread-safe.
    virtual void post_to_main(std::function<void()> task) = 0;

    // Leaves the event loop; the process ends with `code` once the exit events are delivered.
    virtual void exit(int code) = 0;

    // The arguments the process was started with, program name excluded.
    virtual std::vector<std::string> launch_args() const = 0;

    virtual std::string package_version() const = 0;

    // Windows (main thread). Building fails when the framework cannot make the window or its webview.
    [[nodiscard]] virtual Result<void> build_window(const WindowSpec& desc) = 0;
    virtual bool has_window(std::string_view label) const = 0;
    [[nodiscard]] virtual Result<void> show_window(std::string_view label) = 0;
    [[nodiscard]] virtual Result<void> unminimize_window(std::string_view label) = 0;
    [[nodiscard]] virtual Result<void> focus_window(std::string_view label) = 0;
    [[nodiscard]] virtual Result<void> hide_window(std::string_view label) = 0;
    // Queues `task` with the window's native webview on the main thread; fails when it cannot be queued.
    [[nodiscard]] virtual Result<void> with_webview(std::string_view label,
                                                    std::function<void(NativeWebview&)> task) = 0;
    [[nodiscard]] virtual Result<void> eval_script(std::string_view label, std::string script) = 0;
    // Set before the first window is built.
    virtual void set_window_event_handler(WindowEventHandler handler) = 0;

    // The tray (built on the main thread, once). The setters are thread-safe and apply on the main loop.
    [[nodiscard]] virtual Result<void> build_tray(TraySpec desc) = 0;
    [[nodiscard]] virtual Result<void> set_tray_item_text(std::string_view item_id, std::string text) = 0;
    [[nodiscard]] virtual Result<void> set_tray_item_enabled(std::string_view item_id, bool enabled) = 0;

    // The login item that starts the app with "--autostart". Thread-safe.
    [[nodiscard]] virtual Result<void> autostart_enable() = 0;
    [[nodiscard]] virtual Result<void> autostart_disable() = 0;
    [[nodiscard]] virtual Result<bool> autostart_is_enabled() = 0;
};

using AppHandle = std::shared_ptr<Host>;

}  // namespace quarn
