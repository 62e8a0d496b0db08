// app_kit.hpp — the built app as a child process under the test's display, and what it leaves behind:
// its start-up log, its main window, a screenshot, and a stand-in default browser.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/process.hpp"
#include "support/own_display.hpp"
#include "support/temp_home.hpp"
#include "support/x_input.hpp"

extern char** environ;

namespace quarn::appkit {

using namespace std::chrono_literals;

class RunningApp {
public:
    // With `out`, the app's stdout and stderr (and its web processes', which inherit them) go to that file;
    // WebKit writes the page's console lines to stderr.
    explicit RunningApp(std::vector<std::string> args, const char* program = QUARN_APP,
                        const std::filesystem::path& out = {}) {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (!out.empty())
            ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                               0600);
        if (!out.empty()) ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        m_ok = ::posix_spawn(&m_pid, program, &actions, nullptr, argv.data(), environ) == 0;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningApp() { (void)terminate(); }
    // Sends SIGTERM and returns the wait status (once).
    int terminate() {
        if (!m_ok) return -1;
        m_ok = false;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        return status;
    }
    bool started() const { return m_ok; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
    bool m_ok = false;
};

inline std::vector<std::string> stages(const testkit::TempHome& home) {
    std::vector<std::string> out;
    auto file = home.codex_home() / "quarn-webview-startup.jsonl";
    // A line still being written does not parse yet; it is skipped.
    for (const std::string& line : testkit::read_lines(file))
        if (auto record = json::parse_strict(line)) out.push_back((*record)["stage"]);
    return out;
}

// The start-up log as (stage, detail) pairs, an absent detail as the empty text.
inline std::vector<std::pair<std::string, std::string>> records(const testkit::TempHome& home) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& line : testkit::read_lines(home.codex_home() / "quarn-webview-startup.jsonl")) {
        auto record = json::parse_strict(line);
        if (!record) continue;
        out.emplace_back((*record)["stage"], (*record)["detail"].is_string() ? std::string((*record)["detail"]) : "");
    }
    return out;
}

inline bool has_record(const testkit::TempHome& home, std::string_view stage, std::string_view detail) {
    for (const std::string& line : testkit::read_lines(home.codex_home() / "quarn-webview-startup.jsonl")) {
        auto record = json::parse_strict(line);
        if (record && (*record)["stage"] == stage && (*record)["detail"] == detail) return true;
    }
    return false;
}

// Whether `config` holds one of the app's managed blocks (their begin markers read
// "# >>> quarn managed (top) >>>" and the like): the sign-in took Codex over.
inline bool has_managed_block(const std::filesystem::path& config) {
    if (!std::filesystem::exists(config)) return false;
    return testkit::read_file(config).find("# >>> quarn managed") != std::string::npos;
}

// A default browser of the temp home that only writes down the address it was asked to open, so the
// sign-in screen's browser sign-in reaches no real browser and no network.
inline std::filesystem::path install_stand_in_browser(testkit::TempHome& home) {
    auto opened = home.root() / "browser-opened.txt";
    auto script = home.root() / "stand-in-browser";
    testkit::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto apps = home.home() / ".local/share/applications";
    std::filesystem::create_directories(apps);
    testkit::write_file(apps / "quarn-stand-in-browser.desktop",
                        "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + script.string() +
                            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    std::filesystem::create_directories(home.home() / ".config");
    testkit::write_file(home.home() / ".config/mimeapps.list",
                        "[Default Applications]\nx-scheme-handler/https=quarn-stand-in-browser.desktop\n"
                        "x-scheme-handler/http=quarn-stand-in-browser.desktop\n");
    // The system's own applications (a real browser among them) stay out of reach.
    auto no_apps = home.root() / "no-system-apps";
    std::filesystem::create_directories(no_apps);
    home.env().set("XDG_DATA_DIRS", no_apps.string());
    // GLib finds its settings schemas through those folders too, and WebKit's network process aborts at
    // its first load without them.
    home.env().set("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas");
    return opened;
}

inline bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 40s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

inline bool has(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Whether window `id` belongs to process `pid` and is on screen.
inline bool shown_by(pid_t pid, const std::string& id) {
    auto owner = testkit::x_tool({"xprop", "-id", id, "_NET_WM_PID"}, 10s);
    // The tree lists unmapped windows too: a window built hidden is there, just not viewable.
    auto state = testkit::x_tool({"xwininfo", "-id", id}, 10s);
    return owner && owner->out.find("= " + std::to_string(pid) + "\n") != std::string::npos && state &&
           state->out.find("Map State: IsViewable") != std::string::npos;
}

// The X id ("0x…") a line of `xwininfo -tree` starts with, or the empty text when it has none.
inline std::string leading_window_id(std::string_view line) {
    auto start = line.find("0x");
    if (start == std::string_view::npos) return "";
    auto end = line.find_first_not_of("0123456789abcdefx", start + 2);
    return std::string(line.substr(start, end == std::string_view::npos ? end : end - start));
}

// The viewable toplevels of process `pid` whose line holds `marker` (the app's windows carry its program's
// class, "quarn" or "quarn-loopback", whatever their title), as X lists them:
// `0x… "Quarn": ("quarn" "Quarn")  960x640+…`.
inline std::vector<std::string> toplevel_lines(pid_t pid, std::string_view marker) {
    std::vector<std::string> found;
    auto tree = testkit::x_tool({"xwininfo", "-root", "-tree"}, 10s);
    if (!tree || !tree->success()) return found;
    std::size_t start = 0;
    while (start < tree->out.size()) {
        auto end = tree->out.find('\n', start);
        std::string line = tree->out.substr(start, end == std::string::npos ? end : end - start);
        // GTK's 10x10 helper windows carry the class too.
        if (line.find(marker) != std::string::npos && line.find("10x10") == std::string::npos) {
            std::string id = leading_window_id(line);
            if (!id.empty() && shown_by(pid, id)) found.push_back(line);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return found;
}

// The app's main window as X lists it, or the empty text while it has none.
inline std::string main_window_line(pid_t pid) {
    auto lines = toplevel_lines(pid, "\"Quarn\": (\"quarn");
    return lines.empty() ? "" : lines.back();
}

// The X id ("0x…") of the app's main window, or the empty text while it has none.
inline std::string window_id(pid_t pid) {
    return leading_window_id(main_window_line(pid));
}

// The X id of a second viewable toplevel of process `pid` besides its main window `main` (a dialog it opened),
// or the empty text while there is none.
inline std::string dialog_window_id(pid_t pid, const std::string& main) {
    for (const std::string& line : toplevel_lines(pid, ": (\"quarn"))
        if (std::string id = leading_window_id(line); id != main) return id;
    return "";
}

// The pixels window `id` shows now (raw RGB), or the empty text when it cannot be read.
inline std::string window_pixels(const std::string& id) {
    auto taken = testkit::x_tool({"import", "-window", id, "-depth", "8", "rgb:-"}, 20s);
    return taken && taken->success() ? taken->out : "";
}

// The share of pixels that differ between two pictures of one window; 1 when their sizes differ.
inline double changed_share(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.size() < 3) return 1;
    std::size_t changed = 0;
    for (std::size_t i = 0; i + 2 < a.size(); i += 3)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++changed;
    return static_cast<double>(changed) / static_cast<double>(a.size() / 3);
}

// Waits until window `id` shows a picture that differs from `before` in at least `share` of its pixels (a new
// screen, not a focus ring or a caret) and then holds still for two captures in a row; false when the limit
// passes first.
inline bool wait_for_new_picture(const std::string& id, const std::string& before, double share = 0.02,
                                 std::chrono::seconds limit = 40s) {
    std::string last;
    return wait_for(
        [&] {
            std::string now = window_pixels(id);
            bool settled = !now.empty() && now == last && changed_share(now, before) >= share;
            last = std::move(now);
            return settled;
        },
        limit);
}

// The picture window `id` holds still at: two captures in a row alike; empty when it never holds still
// within the limit.
inline std::string settled_pixels(const std::string& id, std::chrono::seconds limit = 40s) {
    std::string last, settled;
    wait_for(
        [&] {
            std::string now = window_pixels(id);
            if (!now.empty() && now == last) settled = now;
            last = std::move(now);
            return !settled.empty();
        },
        limit);
    return settled;
}

// Presses `name` in window `window` once it holds still, then waits until it shows the new screen the key
// led to.
inline void press_for_new_screen(const std::string& window, const std::string& name, double share = 0.02) {
    std::string before = settled_pixels(window);
    ASSERT_FALSE(before.empty()) << "window " << window << " never held still";
    testkit::key(window, name);
    ASSERT_TRUE(wait_for_new_picture(window, before, share))
        << name << " showed no new screen (" << changed_share(window_pixels(window), before) << " of the pixels changed)";
}

// The standard deviation of the picture in `shot`, above 0.01 when something is drawn; none when ImageMagick
// printed no number.
inline std::optional<double> picture_spread(const std::string& shot) {
    auto spread = process::run({.argv = {"convert", shot, "-format", "%[fx:standard_deviation]", "info:"}, .timeout = 20s});
    if (!spread || !spread->success()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(spread->out.data(), spread->out.data() + spread->out.size(), value);
    if (error != std::errc{} || end == spread->out.data()) return std::nullopt;
    return value;
}

// Takes the window's picture into `shot` once it holds still and until it is not blank (a loaded machine
// paints late); the picture's standard deviation, above 0.01 when something is drawn.
inline double screenshot_window(pid_t pid, const std::string& shot) {
    std::string id = window_id(pid);
    if (id.empty()) return 0;
    double deviation = 0;
    wait_for([&] {
        settled_pixels(id, 20s);
        auto taken = testkit::x_tool({"import", "-window", id, shot}, 20s);
        if (taken && taken->success()) deviation = picture_spread(shot).value_or(0);
        return deviation > 0.01;
    });
    return deviation;
}

// How many lines of the app's output file hold `text` (the loopback page's console lines land there).
inline std::size_t output_lines_with(const std::filesystem::path& out, std::string_view text) {
    auto lines = testkit::read_lines(out);
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

}  // namespace quarn::appkit
