/*
 * Describes, builds and re-shows the main window and reports each outcome as a boot stage.
 * Building and showing both end by queuing the layout fix, which the host runs with the native
 * webview.
 */
#include "shell/main_window.hpp"

#include <cmath>

#include "shell/boot_stage.hpp"

namespace quarn::shell {

extern const std::string_view boot_script_text;  // boot_script.js, generated

bool main_window_visible(const std::vector<std::string>& args_with_program) {
    for (const auto& arg : args_with_program)
        if (arg == "--autostart") return false;
    return true;
}

std::string_view boot_script() {
    return boot_script_text;
}

WindowSpec main_window_spec(bool visible, std::function<void(PageLoadEvent)> on_page_load) {
    return WindowSpec{
        .label = std::string(main_window_label),
        .page = "index.html",
        .title = "Quarn",
        .size = {960, 640},
        .min_size = {720, 480},
        .visible = visible,
        .init_scripts = {std::string(boot_script())},
        .on_page_load = std::move(on_page_load),
    };
}

Result<void> build_main_window(Host& host, bool visible, std::function<void(PageLoadEvent)> on_page_load) {
    report_boot_stage("window-build-started");
    auto built = host.build_window(main_window_spec(visible, std::move(on_page_load)));
    if (!built) {
        report_boot_stage("window-build-failed", window_layer_word);
        return built;
    }
    report_boot_stage("window-built");
    // Queued only after a successful build, because the fix needs the window's webview.
    queue_layout_fix(host);
    return {};
}

void queue_layout_fix(Host& host) {
    // Success here means only that the fix was accepted; fix_webview_layout reports the layout
    // result itself.
    if (!host.with_webview(main_window_label, [](NativeWebview& view) { fix_webview_layout(view); }))
        report_boot_stage("webview-layout-unavailable");
}

void show_main_window(Host& host) {
    if (!host.has_window(main_window_label)) return;
    (void)host.show_window(main_window_label);
    (void)host.unminimize_window(main_window_label);
    (void)host.focus_window(main_window_label);
    queue_layout_fix(host);
}

void fix_webview_layout(NativeWebview& view) {
    // Without a parent there is no area to fit to, so the frame is left alone.
    if (!view.has_parent()) {
        report_boot_stage("webview-layout-detached");
        return;
    }
    view.fit_to_parent();
    LogicalSize frame = view.frame();
    // The finite test matters for infinity, which would pass the comparison with 1. A 960 by 640
    // frame is ready; one with a width of 0 is empty.
    bool usable = std::isfinite(frame.width) && std::isfinite(frame.height) && frame.width >= 1 && frame.height >= 1;
    report_boot_stage(usable ? "webview-layout-ready" : "webview-layout-empty");
}

bool on_window_event(Host& host, std::string_view label, WindowEvent event) {
    // False leaves other windows and other events to the caller.
    if (event != WindowEvent::close_requested || label != main_window_label) return false;
    (void)host.hide_window(label);
    // Reported as handled even if hiding failed, so a close request for this window is not passed
    // on.
    return true;
}

}  // namespace quarn::shell
