// How long a view switch takes in the real app, on the page's own clock: twenty walks Overview -> Models
// -> Usage -> Overview, each a click on the sidebar item through the X server. The loopback build's page
// logs, per switch, the time from the press on the item to the first animation frame after the new view
// committed; the app writes its page's console out (WebKit puts it on stderr), which this program reads
// from a file. The
// figures are printed, never asserted; run by hand (see the README), since the walk takes about a minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "account/keychain.hpp"
#include "host/app_kit.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_org.hpp"
#include "support/stand_ins.hpp"
#include "support/x_input.hpp"

namespace quarn {
namespace {

using namespace appkit;
using testkit::FakeOrg;
using testkit::xdotool;

constexpr std::string_view timing_prefix = "quarn-view-timing ";
constexpr int walks = 20;

// Sidebar items in the 960x640 window: a 28 px strip, each group a label and 32 px items; the first
// group holds six items (Remote shows, as the webview reports a Mac), Team shows for the owner.
struct NavItem {
    const char* view;
    int y;
};
constexpr int nav_x = 68;
constexpr NavItem walk[] = {{"models", 96}, {"usage", 480}, {"overview", 64}};

struct Timing {
    std::string view;
    double ms;
};

// `quarn-view-timing view=<view> ms=<ms>`, wherever WebKit's console prefix puts it in the line.
std::optional<Timing> parse_timing(const std::string& line) {
    auto at = line.find(timing_prefix);
    if (at == std::string::npos) return std::nullopt;
    auto view_at = line.find("view=", at);
    auto ms_at = line.find(" ms=", at);
    if (view_at == std::string::npos || ms_at == std::string::npos || ms_at < view_at) return std::nullopt;
    try {
        return Timing{line.substr(view_at + 5, ms_at - view_at - 5), std::stod(line.substr(ms_at + 4))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<Timing> timings(const std::filesystem::path& out) {
    std::vector<Timing> found;
    for (const std::string& line : testkit::read_lines(out))
        if (auto timing = parse_timing(line)) found.push_back(*timing);
    return found;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void print_figures(const char* label, const std::vector<double>& ms) {
    if (ms.empty()) return;
    std::printf("[ figure ] %-9s %3zu switches: median %.1f ms, worst %.1f ms (%zu over one 60 Hz frame of 16.7 ms)\n",
                label, ms.size(), median(ms), *std::max_element(ms.begin(), ms.end()),
                static_cast<std::size_t>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16.7; })));
}

TEST(ViewSwitchFigures, OverviewModelsUsageWalk) {
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    install_stand_in_browser(home);
    // Codex installed and not running, so neither the install offer nor the restart banner covers the shell.
    testkit::StandIns tools;
    tools.add("codex", "echo 'codex-cli 0.58.0'");
    tools.add("pgrep", "exit 1");
    FakeOrg org(QUARN_LOOPBACK_ADMIN_PORT);
    home.env().set("QUARN_ADMIN_URL", org.admin_origin());
    ASSERT_TRUE(account::plain_set(account::access_token_key, FakeOrg::access_token));
    ASSERT_TRUE(account::plain_set(account::refresh_token_key, FakeOrg::refresh_token));
    ASSERT_TRUE(account::plain_set(account::active_workspace_key, FakeOrg::team_workspace));

    auto out = home.root() / "app-stdout.txt";
    RunningApp app({}, QUARN_APP, out);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "workspace"); }, 60s))
        << testing::PrintToString(stages(home));
    ASSERT_TRUE(wait_for([&] { return !main_window_line(app.pid()).empty(); }));
    std::string id = window_id(app.pid());
    xdotool({"windowactivate", "--sync", id});
    // The dashboard's first refresh settles before the walk.
    std::this_thread::sleep_for(3s);

    std::map<std::string, std::vector<double>> by_view;
    std::vector<double> all;
    for (int round = 0; round < walks; ++round) {
        for (const NavItem& item : walk) {
            std::size_t before = timings(out).size();
            xdotool({"mousemove", "--window", id, std::to_string(nav_x), std::to_string(item.y), "click", "1"});
            ASSERT_TRUE(wait_for([&] { return timings(out).size() > before; }, 20s))
                << "no timing line for " << item.view << " in the app's output:\n"
                << testkit::read_file(out);
            Timing last = timings(out).back();
            ASSERT_EQ(last.view, item.view) << "the click landed on another sidebar item";
            by_view[last.view].push_back(last.ms);
            all.push_back(last.ms);
        }
    }
    std::filesystem::create_directories(QUARN_SCREEN_DIR);
    EXPECT_GT(screenshot_window(app.pid(), std::string(QUARN_SCREEN_DIR) + "/view-switch-last.png"), 0.01);

    std::printf(
        "[ figure ] click on the sidebar item (pointerdown, page clock) to the first animation frame "
        "after the new view committed\n");
    for (const NavItem& item : walk) print_figures(item.view, by_view[item.view]);
    print_figures("all", all);
}

}  // namespace
}  // namespace quarn
