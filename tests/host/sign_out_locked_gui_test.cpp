// Signing out of the real app while the keychain is locked: the tokens cannot be deleted, so the app
// stays signed in and says so; once the keychain is unlocked, the retry signs out.
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <memory>

#include "host/app_kit.hpp"
#include "host/sign_in_walk.hpp"
#include "platform/keyring_kit.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_org.hpp"
#include "support/stand_ins.hpp"
#include "support/x_input.hpp"

namespace quarn {
namespace {

using namespace appkit;
using testkit::FakeOrg;
using testkit::xdotool;

void click(const std::string& window, int x, int y) {
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

std::size_t login_screens(const testkit::TempHome& home) {
    std::size_t count = 0;
    for (const auto& record : records(home))
        if (record == std::pair<std::string, std::string>("ui-ready", "login")) ++count;
    return count;
}

// The grey level (0 to 1) of one point of the window's picture; 1 while it cannot be read.
double brightness_at(pid_t pid, int x, int y) {
    std::string picture = std::string(QUARN_SCREEN_DIR) + "/sign-out-locked-probe.png";
    if (screenshot_window(pid, picture) <= 0.01) return 1;
    auto level =
        process::run({.argv = {"convert", picture, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                               "-format", "%[fx:mean]", "info:"},
                      .timeout = 20s});
    double value = 1;
    if (!level || !level->success()) return value;
    auto [end, error] = std::from_chars(level->out.data(), level->out.data() + level->out.size(), value);
    return error == std::errc{} && end != level->out.data() ? value : 1;
}

// Clicks at (x, y) in the window once it holds still, then waits until it shows what the click opened.
void click_for_new_screen(const std::string& window, int x, int y) {
    std::string before = settled_pixels(window);
    ASSERT_FALSE(before.empty()) << "window " << window << " never held still";
    click(window, x, y);
    ASSERT_TRUE(wait_for_new_picture(window, before, 0.005))
        << "the click at " << x << "," << y << " opened nothing (" << changed_share(window_pixels(window), before)
        << " of the pixels changed)";
}

std::string shot(const char* name) {
    return std::string(QUARN_SCREEN_DIR) + "/sign-out-locked-" + name + ".png";
}

TEST(SignOutEndToEnd, ALockedKeychainKeepsTheUserSignedInUntilTheRetry) {
    REQUIRE_PRIVATE_SECRET_SERVICE();
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    install_stand_in_browser(home);
    // Codex counts as installed (the pinned CLI on PATH), so no install offer covers the shell.
    testkit::StandIns tools;
    tools.add("codex", "exec '" + testkit::codex_binary().string() + "' \"$@\"");
    FakeOrg org(QUARN_LOOPBACK_ADMIN_PORT);
    ASSERT_EQ(org.admin_origin(), QUARN_LOOPBACK_ADMIN_ORIGIN);
    home.env().set("QUARN_ADMIN_URL", org.admin_origin());
    std::filesystem::create_directories(QUARN_SCREEN_DIR);

    RunningApp app({});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "login"); }, 60s))
        << testing::PrintToString(stages(home));
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    std::string id = window_id(app.pid());
    ASSERT_NO_FATAL_FAILURE(sign_in_with_pasted_token(home, org, id));
    ASSERT_TRUE(wait_for([&] { return has_managed_block(home.codex_home() / "config.toml"); }, 60s));
    ASSERT_EQ(login_screens(home), 1u);

    // The keychain locks (as a screen lock does); the account menu's "Log out".
    auto locked = testkit::lock_default_collection();
    ASSERT_TRUE(locked) << locked.error();
    ASSERT_NO_FATAL_FAILURE(click_for_new_screen(id, 100, 607));
    click(id, 70, 550);
    // The blocking dialog dims the shell behind it; a sign-out taken for done would show the bright
    // sign-in screen instead.
    bool dialog = wait_for([&] { return brightness_at(app.pid(), 900, 20) < 0.8; }, 30s);
    screenshot_window(app.pid(), shot("dialog"));
    EXPECT_TRUE(dialog) << "no dialog over the shell: " << shot("dialog");
    EXPECT_EQ(login_screens(home), 1u) << "the sign-in screen came although the tokens stayed";

    // Unlocked, the dialog's retry signs out.
    // The unlock's secret session lives as long as the bus connection the kit's calls share: held here.
    std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), &g_object_unref);
    ASSERT_TRUE(bus);
    auto unlocked = testkit::unlock_default_collection();
    ASSERT_TRUE(unlocked) << unlocked.error();
    click(id, 656, 383);
    EXPECT_TRUE(wait_for([&] { return login_screens(home) == 2; }, 30s)) << testing::PrintToString(stages(home));
    screenshot_window(app.pid(), shot("signed-out"));
}

}  // namespace
}  // namespace quarn
