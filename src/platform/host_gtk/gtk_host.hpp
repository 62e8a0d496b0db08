// gtk_host.hpp — the Host on GTK 3, WebKitGTK 4.1 and Ayatana AppIndicator.
// The page is served from the asset table on the app's own scheme (secure, CORS-enabled) with a
// persistent website-data folder; each window gets its own bridge key. The GTK main loop is the main
// thread: construct, build and run the host there.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/host.hpp"
#include "platform/host_gtk/asset_table.hpp"
#include "platform/host_gtk/framework_commands.hpp"

namespace quarn::host_gtk {

inline constexpr std::string_view app_scheme = "quarn-app";

// Answers one page call exactly once, on the main thread: ok with a JSON value, or the rejection value.
using Respond = std::function<void(bool ok, std::string json)>;
// An app command (no "plugin:" prefix) from a window's page.
using AppInvoke = std::function<void(const std::string& cmd, const json::Map& args, Respond respond)>;

struct GtkHostOptions {
    AssetTable assets{};
    AssetTable icons{};                    // holds "/32x32.png", the window and tray icon
    std::filesystem::path website_data{};  // local storage and the like; empty: kept in memory only
    std::string package_version{};
    std::vector<std::string> launch_args{};  // program name left out
    std::filesystem::path executable{};      // for the autostart entry and restarts
    AppInvoke invoke{};
    PluginCommands plugin_commands{};  // granted by the permission set, run by their plugin
    std::function<void(RunEvent)> on_run_event{};
    bool mock_capture_devices = false;  // a test build: WebKit's own stand-in microphone and camera
    bool console_to_stdout = false;     // a test build: the page's console lines in the app's output
    // A test build: WebKit's inspector server when WEBKIT_INSPECTOR_SERVER or
    // WEBKIT_INSPECTOR_HTTP_SERVER asks for one. Otherwise both are cleared before the web context
    // is made, so no environment can open the page to a local socket.
    bool inspector_server_allowed = false;
};

class GtkHost : public Host {
public:
    // Call gtk_init first.
    explicit GtkHost(GtkHostOptions options);
    ~GtkHost() override;

    Result<void> emit(std::string_view event, std::string payload_json) override;
    void post_to_main(std::function<void()> task) override;
    void exit(int code) override;
    std::vector<std::string> launch_args() const override;
    std::string package_version() const override;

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

    // Runs the main loop until exit; delivers exit_requested before leaving it and exit after. The code
    // given to exit().
    int run();

    // URLs of the deep-link scheme the app was opened with, and those that arrive later (broadcast as
    // "deep-link://new-url").
    void set_initial_deep_links(std::vector<std::string> urls);
    void deliver_deep_links(std::vector<std::string> urls);

    // For tests: the key of a window's bridge, an outside page loaded past the navigation policy, and a
    // click on a tray item.
    std::string window_key_for_test(std::string_view label) const;
    void load_html_for_test(std::string_view label, std::string_view html, std::string_view base_uri);
    void activate_tray_item_for_test(std::string_view item_id);
    std::string window_title_for_test(std::string_view label) const;  // the page's title
    bool window_visible_for_test(std::string_view label) const;
    void close_window_for_test(std::string_view label);  // as the close button does

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace quarn::host_gtk
