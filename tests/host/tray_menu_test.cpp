/*
 * Exercises the tray icon and its menu against a fake host that records calls, so the outcome is
 * read from that record and not from a real desktop. Each test starts from a host whose main
 * window is built but hidden, then either builds the tray or passes one menu id or icon event
 * straight to its handler. The handlers are called without a tray having been built, so they need
 * only the host and its window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/main_window.hpp"
#include "shell/tray_menu.hpp"
#include "support/fake_host.hpp"

namespace quarn::shell {
namespace {

using testing::ElementsAre;

// A failed build is reported with EXPECT because ASSERT can't be used in a function that returns a
// value; the host is returned either way.
std::shared_ptr<testkit::FakeHost> host_with_window() {
    auto host = std::make_shared<testkit::FakeHost>();
    EXPECT_TRUE(host->build_window(main_window_spec(false, {})));
    return host;
}

TEST(TrayMenu, ItemsInOrderWithTheirFirstTexts) {
    auto host = host_with_window();
    ASSERT_TRUE(build_tray(host, {}));
    auto tray = host->tray();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->id, "quarn-tray");
    EXPECT_EQ(tray->tooltip, "quarn");
    EXPECT_FALSE(tray->menu_on_left_click);
    std::vector<std::string> rows;
    // Separators become "---", so one comparison covers ids, texts, grouping and order.
    for (const auto& item : tray->menu) rows.push_back(item.separator ? "---" : item.id + " " + item.text);
    EXPECT_THAT(rows, ElementsAre("tray_open 打开 quarn 主窗口", "tray_codex 启动 Codex", "---",
                                  "tray_update 检查 quarn 更新", "---", "tray_quit 退出 quarn"));
    EXPECT_EQ(host->tray_item_enabled("tray_codex"), true);
}

TEST(TrayMenu, BuildFailureIsReturned) {
    auto host = host_with_window();
    host->fail_build_tray("no menu");
    auto built = build_tray(host, {});
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "no menu");
}

TEST(TrayMenu, UpdateShowsTheWindowBeforeItBroadcasts) {
    auto host = host_with_window();
    on_tray_menu_event(host, "tray_update", {});
    // The match is on the whole list, so an extra or reordered call fails too; "build main" comes
    // from the helper.
    EXPECT_THAT(host->calls(), ElementsAre("build main", "show main", "unminimize main", "focus main",
                                           "with_webview main", "emit tray-check-update"));
    EXPECT_EQ(host->emitted("tray-check-update").at(0).payload, "null");
    host->fail_emits("closed");
    on_tray_menu_event(host, "tray_update", {});  // a failed broadcast is ignored
}

TEST(TrayMenu, OpenQuitCodexAndUnknownItems) {
    auto host = host_with_window();
    int codex_calls = 0;
    TrayCodexActions codex{.act = [&](const AppHandle&) { ++codex_calls; }};
    on_tray_menu_event(host, "tray_open", codex);
    EXPECT_TRUE(host->window("main")->visible);
    on_tray_menu_event(host, "tray_codex", codex);
    EXPECT_EQ(codex_calls, 1);
    on_tray_menu_event(host, "tray_nothing", codex);
    // Still empty after open, Codex and an unknown id; only then can the 0 below be put down to
    // tray_quit.
    EXPECT_FALSE(host->exit_code());
    on_tray_menu_event(host, "tray_quit", codex);
    EXPECT_EQ(host->exit_code(), 0);
}

TEST(TrayMenu, OnlyALeftButtonReleaseShowsTheWindow) {
    using Kind = TrayIconEvent::Kind;
    struct Case {
        TrayIconEvent event;
        bool shows;
    };
    for (const Case& c : {Case{{Kind::click, TrayButton::left, TrayButtonState::up}, true},
                          Case{{Kind::click, TrayButton::left, TrayButtonState::down}, false},
                          Case{{Kind::click, TrayButton::right, TrayButtonState::up}, false},
                          Case{{Kind::click, TrayButton::middle, TrayButtonState::up}, false},
                          Case{{Kind::double_click, TrayButton::left, TrayButtonState::up}, false},
                          Case{{Kind::enter, TrayButton::left, TrayButtonState::up}, false},
                          Case{{Kind::move, TrayButton::left, TrayButtonState::up}, false},
                          Case{{Kind::leave, TrayButton::left, TrayButtonState::up}, false}}) {
        // A fresh host for each case: the first one shows the window, and a shared window would
        // still be visible when the next case expects it hidden.
        auto host = host_with_window();
        on_tray_icon_event(host, c.event);
        EXPECT_EQ(host->window("main")->visible, c.shows) << static_cast<int>(c.event.kind);
    }
}

}  // namespace
}  // namespace quarn::shell
