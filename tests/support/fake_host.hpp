// fake_host.hpp — the Host of unit tests: records broadcasts, queued main-thread tasks and exits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/host.hpp"

namespace quarn::testkit {

class FakeHost : public Host {
public:
    struct Emitted {
        std::string event;
        std::string payload;  // the JSON text as broadcast

        json::Record json() const;  // the payload parsed, key order kept
    };

    Result<void> emit(std::string_view event, std::string payload_json) override;
    void post_to_main(std::function<void()> task) override;
    void exit(int code) override;
    std::vector<std::string> launch_args() const override { return m_args; }
    std::string package_version() const override { return m_version; }

    Result<void> build_window(const WindowSpec& desc) override;
    bool has_window(std::string_view label) const override;
    Result<void> show_window(std::string_view label) override;
    Result<void> unminimize_window(std::string_view label) override;
    Result<void> focus_window(std::string_view label) override;
    Result<void> hide_window(std::string_view label) override;
    Result<void> with_webview(std::string_view label, std::function<void(NativeWebview&)> task) override;
    Result<void> eval_script(std::string_view label, std::string script) override;
    void set_window_event_handler(WindowEventHandler handler) override;

    Result<void> build_tray(TraySpec desc) override;
    Result<void> set_tray_item_text(std::string_view item_id, std::string text) override;
    Result<void> set_tray_item_enabled(std::string_view item_id, bool enabled) override;

    Result<void> autostart_enable() override;
    Result<void> autostart_disable() override;
    Result<bool> autostart_is_enabled() override;

    // A window as the fake keeps it; `webview` is what with_webview hands to its tasks.
    struct Window {
        WindowSpec desc{};
        bool visible = false;
        bool minimized = false;
        bool focused = false;
        bool has_parent = true;
        LogicalSize frame{960, 640};
        std::vector<std::string> scripts{};  // eval_script, oldest first
    };
    std::optional<Window> window(std::string_view label) const;
    // Changes a built window's state (for example to minimise it or detach its webview).
    void update_window(std::string_view label, const std::function<void(Window&)>& change);
    // What the window event handler decides for a close request; the window is closed when it declines.
    bool request_close(std::string_view label);

    // Every window, tray and emit call in order ("show main", "emit tray-check-update", ...).
    std::vector<std::string> calls() const;

    std::optional<TraySpec> tray() const;
    std::optional<std::string> tray_item_text(std::string_view item_id) const;
    std::optional<bool> tray_item_enabled(std::string_view item_id) const;

    bool autostart_enabled() const;
    // Makes the following autostart calls fail with `reason` (none: succeed again).
    void fail_autostart(std::optional<std::string> reason);
    // Makes the next build_window, build_tray or with_webview fail.
    void fail_build_window(std::optional<std::string> reason);
    void fail_build_tray(std::optional<std::string> reason);
    void fail_with_webview(std::optional<std::string> reason);

    // Every broadcast so far, oldest first.
    std::vector<Emitted> emitted() const;
    std::vector<Emitted> emitted(std::string_view event) const;
    // Waits until at least `count` broadcasts happened in all; false on time-out.
    bool wait_for_emits(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Waits until `count` emits were attempted, failed ones included; false on time-out.
    bool wait_for_attempts(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Runs the queued main-thread tasks (and those they queue); returns how many ran.
    std::size_t run_main_tasks();
    std::optional<int> exit_code() const;

    void set_launch_args(std::vector<std::string> args) { m_args = std::move(args); }
    // Makes every following emit fail with `reason` (none: succeed again).
    void fail_emits(std::optional<std::string> reason);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_emitted_cv;
    std::vector<Emitted> m_emitted;
    std::size_t m_attempts = 0;
    std::deque<std::function<void()>> m_tasks;
    std::optional<int> m_exit_code;
    std::optional<std::string> m_emit_failure;
    std::vector<std::string> m_args;
    std::string m_version = "0.7.1";
    std::map<std::string, Window, std::less<>> m_windows;
    std::vector<std::string> m_calls;
    WindowEventHandler m_window_events;
    std::optional<TraySpec> m_tray;
    std::map<std::string, std::string, std::less<>> m_tray_text;
    std::map<std::string, bool, std::less<>> m_tray_enabled;
    bool m_autostart = false;
    std::optional<std::string> m_autostart_failure;
    std::optional<std::string> m_window_failure;
    std::optional<std::string> m_tray_failure;
    std::optional<std::string> m_webview_failure;
};

}  // namespace quarn::testkit
