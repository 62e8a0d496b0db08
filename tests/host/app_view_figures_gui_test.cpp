// What a user waits for in the real app, on the page's own clock, with clicks and keys through the X server:
// a view switch (twenty walks Overview -> Models -> Usage -> Overview), and the History list over 10,000
// session files (open, one search keystroke, scrolling). The loopback build's page logs each measurement
// to its console, the app writes that out (WebKit puts it on stderr), and this program reads it from a
// file. The figures are printed, never asserted; run by hand (see the README), since a run takes minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "account/keychain.hpp"
#include "codex_session_copies.hpp"
#include "history/sessions/session_list.hpp"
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

// Sidebar items in the 960x640 window: a 28 px strip, each group a label and 32 px items; the first
// group holds six items (Remote shows, as the webview reports a Mac), Team shows for the owner.
struct NavItem {
    const char* view;
    int y;
};
constexpr int nav_x = 68;
constexpr NavItem overview_item{"overview", 64};
constexpr NavItem models_item{"models", 96};
constexpr NavItem history_item{"history", 224};
constexpr NavItem usage_item{"usage", 480};
// Tab stops of the signed-in shell before the History view's search field, from the page's top corner.
constexpr int tabs_to_history_search = 17;

// `quarn-view-timing name=<name> ms=<ms> [key=<number>]...`, wherever WebKit's console prefix puts it.
struct Timing {
    std::string name;
    double ms = 0;
    std::map<std::string, double> fields;
};

std::optional<Timing> parse_timing(const std::string& line) {
    auto at = line.find(timing_prefix);
    if (at == std::string::npos) return std::nullopt;
    Timing timing;
    std::size_t pos = at + timing_prefix.size();
    while (pos < line.size()) {
        auto end = line.find(' ', pos);
        std::string field = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        auto eq = field.find('=');
        if (eq != std::string::npos) {
            std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            try {
                if (key == "name")
                    timing.name = value;
                else if (key == "ms")
                    timing.ms = std::stod(value);
                else
                    timing.fields[key] = std::stod(value);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    if (timing.name.empty()) return std::nullopt;
    return timing;
}

std::vector<Timing> timings(const std::filesystem::path& out, std::string_view name) {
    std::vector<Timing> found;
    for (const std::string& line : testkit::read_lines(out))
        if (auto timing = parse_timing(line); timing && timing->name == name) found.push_back(*timing);
    return found;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string list(const std::vector<double>& values) {
    std::string text;
    for (double v : values) text += (text.empty() ? "" : " ") + std::to_string(static_cast<long long>(v + 0.5));
    return text;
}

void print_figures(const char* label, const std::vector<double>& ms) {
    if (ms.empty()) return;
    std::printf("[ figure ] %-14s %3zu runs: median %.1f ms, worst %.1f ms (%zu over one 60 Hz frame of 16.7 ms)\n",
                label, ms.size(), median(ms), *std::max_element(ms.begin(), ms.end()),
                static_cast<std::size_t>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16.7; })));
}

// The loopback app signed in (its tokens in the private keyring) against the loopback organisation, its
// output in a file, its main window active.
class FiguresApp {
public:
    explicit FiguresApp(testkit::TempHome& home) : m_home(home) {}

    void start() {
        testkit::StandIns& tools = m_tools;
        // Codex installed and not running, so neither the install offer nor the restart banner covers the shell.
        tools.add("codex", "echo 'codex-cli 0.58.0'");
        tools.add("pgrep", "exit 1");
        m_home.env().set("QUARN_ADMIN_URL", m_org.admin_origin());
        ASSERT_TRUE(account::plain_set(account::access_token_key, FakeOrg::access_token));
        ASSERT_TRUE(account::plain_set(account::refresh_token_key, FakeOrg::refresh_token));
        ASSERT_TRUE(account::plain_set(account::active_workspace_key, FakeOrg::team_workspace));
        m_app.emplace(std::vector<std::string>{}, QUARN_APP, out());
        ASSERT_TRUE(m_app->started());
        ASSERT_TRUE(wait_for([&] { return has_record(m_home, "ui-ready", "workspace"); }, 60s))
            << testing::PrintToString(stages(m_home));
        ASSERT_TRUE(wait_for([&] { return !main_window_line(m_app->pid()).empty(); }));
        m_window = window_id(m_app->pid());
        xdotool({"windowactivate", "--sync", m_window});
        // The dashboard's first refresh settles before anything is timed.
        std::this_thread::sleep_for(3s);
    }

    std::filesystem::path out() const { return m_home.root() / "app-output.txt"; }
    const std::string& window() const { return m_window; }

    void click(int x, int y) {
        testkit::click(m_window, x, y);
    }

    // Runs `act`, then waits for the next `name` line; its values, or a failure with the app's output.
    Timing next(std::string_view name, const std::function<void()>& act, std::chrono::seconds limit = 20s) {
        std::size_t before = timings(out(), name).size();
        act();
        bool logged = wait_for([&] { return timings(out(), name).size() > before; }, limit);
        EXPECT_TRUE(logged) << "no " << name << " line in the app's output:\n" << testkit::read_file(out());
        return logged ? timings(out(), name).back() : Timing{};
    }

    void screenshot(const std::string& name) {
        std::filesystem::create_directories(QUARN_SCREEN_DIR);
        EXPECT_GT(screenshot_window(m_app->pid(), std::string(QUARN_SCREEN_DIR) + "/" + name), 0.01);
    }

private:
    testkit::TempHome& m_home;
    testkit::StandIns m_tools;
    FakeOrg m_org{QUARN_LOOPBACK_ADMIN_PORT};
    std::optional<RunningApp> m_app;
    std::string m_window;
};

TEST(AppViewFigures, OverviewModelsUsageWalk) {
    testkit::TempHome home;
    install_stand_in_browser(home);
    FiguresApp app(home);
    ASSERT_NO_FATAL_FAILURE(app.start());

    constexpr int walks = 20;
    std::map<std::string, std::vector<double>> by_view;
    std::vector<double> all;
    for (int round = 0; round < walks; ++round) {
        for (const NavItem& item : {models_item, usage_item, overview_item}) {
            Timing timing = app.next(item.view, [&] { app.click(nav_x, item.y); });
            ASSERT_FALSE(HasFailure());
            by_view[item.view].push_back(timing.ms);
            all.push_back(timing.ms);
        }
    }
    app.screenshot("view-switch-last.png");

    std::printf(
        "[ figure ] click on the sidebar item (pointerdown, page clock) to the first animation frame "
        "after the new view committed\n");
    for (const NavItem& item : {models_item, usage_item, overview_item}) print_figures(item.view, by_view[item.view]);
    print_figures("all", all);
}

// Moves every session file's time on by `run` seconds, a day in the past still. The app may be rewriting
// a file beside it as this walks, so a file gone meanwhile is passed over.
void touch_sessions(const std::filesystem::path& sessions, int run) {
    auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24) + std::chrono::seconds(run);
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sessions, error))
        if (entry.path().extension() == ".jsonl") std::filesystem::last_write_time(entry.path(), when, error);
}

TEST(AppViewFigures, HistoryOverTenThousandSessions) {
    // Copies of sessions the pinned Codex CLI wrote, made in a home of their own, then moved into the app's.
    quarn_bench::Sessions sessions;
    ASSERT_TRUE(sessions.ready()) << "no Codex sessions (run scripts/setup)";
    testkit::TempHome home;
    install_stand_in_browser(home);
    std::filesystem::create_directories(home.codex_home());
    std::filesystem::rename(sessions.root(), home.codex_home() / "sessions");
    FiguresApp app(home);
    ASSERT_NO_FATAL_FAILURE(app.start());

    constexpr int runs = 5;
    std::vector<double> open, keystroke, cleared;
    std::vector<Timing> opened, all_shown, scrolls;
    std::vector<double> native_first, native_all;
    for (int run = 0; run < runs; ++run) {
        if (run > 0) app.next("overview", [&] { app.click(nav_x, overview_item.y); });
        // Every file looks changed to the app's cache, so each open reads as the first one did.
        touch_sessions(home.codex_home() / "sessions", run);
        // From the press on History to the frame after the first row showed (the sessions read natively).
        std::size_t all_before = timings(app.out(), "history-all").size();
        opened.push_back(app.next(
            "history-open", [&] { app.click(nav_x, history_item.y); }, 120s));
        open.push_back(opened.back().ms);
        ASSERT_TRUE(wait_for([&] { return timings(app.out(), "history-all").size() > all_before; }, 120s));
        all_shown.push_back(timings(app.out(), "history-all").back());
        ASSERT_FALSE(HasFailure());
        // The same read in this process, the app idle, from nothing kept.
        {
            history::SessionListCache nothing_kept;
            auto asked = std::chrono::steady_clock::now();
            auto since = [&] {
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
            };
            (void)history::codex_sessions_in(
                home.codex_home(), nothing_kept,
                [&](const std::vector<history::SessionMeta>&) { native_first.push_back(since()); });
            native_all.push_back(since());
        }
        testkit::tab_from_top(app.window(), tabs_to_history_search);
        // "r" keeps the "run a command" third of the copies.
        keystroke.push_back(app.next("history-search", [&] { testkit::key(app.window(), "r"); }).ms);
        cleared.push_back(app.next("history-search", [&] { testkit::key(app.window(), "BackSpace"); }).ms);
        ASSERT_FALSE(HasFailure());
        // Wheel steps over the list, about one a frame; the page reports once scrolling has stopped.
        scrolls.push_back(app.next("history-scroll", [&] {
            xdotool({"mousemove", "--window", app.window(), "600", "400"});
            xdotool({"click", "--repeat", "300", "--delay", "16", "5"});
        }));
        ASSERT_FALSE(HasFailure());
        if (run == 0) app.screenshot("history-figures-scrolled.png");
    }

    std::printf("[ figure ] History over %d session files, page clock, %d runs\n", quarn_bench::session_files, runs);
    print_figures("open", open);
    std::printf("[ figure ]   open: %s ms\n", list(open).c_str());
    auto field = [](const std::vector<Timing>& lines, const char* key) {
        std::vector<double> out;
        for (const Timing& line : lines) out.push_back(line.fields.contains(key) ? line.fields.at(key) : -1);
        return out;
    };
    std::vector<double> all_ms;
    for (const Timing& line : all_shown) all_ms.push_back(line.ms);
    std::printf("[ figure ] every open read all files again (the app's cache saw them changed), page clock:\n");
    std::printf("[ figure ]   asked for the list:        %s ms\n", list(field(opened, "asked")).c_str());
    std::printf("[ figure ]   first rows arrived:        %s ms\n", list(field(opened, "got_first")).c_str());
    std::printf("[ figure ]   first rows on screen:      %s ms (median %.1f)\n", list(open).c_str(), median(open));
    std::printf("[ figure ]   whole list arrived:        %s ms\n", list(field(all_shown, "got_all")).c_str());
    std::printf("[ figure ]   whole list on screen:      %s ms (median %.1f)\n", list(all_ms).c_str(), median(all_ms));
    std::printf("[ figure ] the same read in this process, the app idle: first rows %s ms (median %.1f)\n",
                list(native_first).c_str(), median(native_first));
    std::printf("[ figure ]   and the whole list %s ms (median %.1f)\n", list(native_all).c_str(), median(native_all));
    print_figures("keystroke", keystroke);
    print_figures("cleared", cleared);
    for (const Timing& scroll : scrolls)
        std::printf("[ figure ] scrolling: %.0f of %.0f frames over 50 ms, longest %.1f ms\n",
                    scroll.fields.contains("over50") ? scroll.fields.at("over50") : -1,
                    scroll.fields.contains("frames") ? scroll.fields.at("frames") : -1, scroll.ms);
}

}  // namespace
}  // namespace quarn
