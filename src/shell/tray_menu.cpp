#include "shell/tray_menu.hpp"

#include "shell/main_window.hpp"

namespace quarn::shell {

TraySpec tray_spec(const AppHandle& app, TrayCodexActions codex) {
    std::weak_ptr<Host> weak = app;
    return TraySpec{
        .id = "quarn-tray",
        .tooltip = "quarn",
        .menu = {{"tray_open", "打开 quarn 主窗口"},
                 {std::string(tray_codex_item), "启动 Codex"},
                 {.separator = true},
                 {"tray_update", "检查 quarn 更新"},
                 {.separator = true},
                 {"tray_quit", "退出 quarn"}},
        .menu_on_left_click = false,
        .on_menu =
            [weak, codex](std::string_view id) {
                if (auto app = weak.lock()) on_tray_menu_event(app, id, codex);
            },
        .on_icon =
            [weak](const TrayIconEvent& event) {
                if (auto app = weak.lock()) on_tray_icon_event(app, event);
            },
    };
}

Result<void> build_tray(const AppHandle& app, TrayCodexActions codex) {
    return app->build_tray(tray_spec(app, std::move(codex)));
}

void on_tray_menu_event(const AppHandle& app, std::string_view item_id, const TrayCodexActions& codex) {
    if (item_id == "tray_open") {
        show_main_window(*app);
    } else if (item_id == tray_codex_item) {
        if (codex.act) codex.act(app);
    } else if (item_id == "tray_update") {
        show_main_window(*app);
        (void)app->emit("tray-check-update", "null");
    } else if (item_id == "tray_quit") {
        app->exit(0);
    }
}

void on_tray_icon_event(const AppHandle& app, const TrayIconEvent& event) {
    if (event.kind == TrayIconEvent::Kind::click && event.button == TrayButton::left &&
        event.state == TrayButtonState::up)
        show_main_window(*app);
}

}  // namespace quarn::shell
