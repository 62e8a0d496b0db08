// app_kit.hpp — the built app as a child process under the test's display, and what it leaves behind:
// its start-up log, its main window, a screenshot, and a stand-in default browser.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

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
    auto owner = process::run({.argv = {"xprop", "-id", id, "_NET_WM_PID"}, .timeout = 10s});
    // The tree lists unmapped windows too: a window built hidden is there, just not viewable.
    auto state = process::run({.argv = {"xwininfo", "-id", id}, .timeout = 10s});
    return owner && owner->out.find("= " + std::to_string(pid) + "\n") != std::string::npos && state &&
           state->out.find("Map State: IsViewable") != std::string::npos;
}

// The viewable toplevel of process `pid` as X lists it: `0x… "Quarn": ("quarn" "Quarn")  960x640+…` (the
// class follows the program's name, "quarn-loopback" for the loopback build). Other
// GUI tests may show windows on the same display at the same time, hence the owner check.
inline std::string main_window_line(pid_t pid) {
    auto tree = process::run({.argv = {"xwininfo", "-root", "-tree"}, .timeout = 10s});
    if (!tree) return "";
    std::string line;
    std::size_t start = 0;
    while (start < tree->out.size()) {
        auto end = tree->out.find('\n', start);
        std::string l = tree->out.substr(start, end - start);
        if (l.find("\"Quarn\": (\"quarn") != std::string::npos && l.find("10x10") == std::string::npos) {
            auto id_start = l.find("0x");
            std::string id = l.substr(id_start, l.find(' ', id_start) - id_start);
            if (shown_by(pid, id)) line = l;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return line;
}

// The X id ("0x…") of the app's main window, or the empty text while it has none.
inline std::string window_id(pid_t pid) {
    std::string line = main_window_line(pid);
    if (line.empty()) return "";
    return line.substr(line.find("0x"), line.find(' ', line.find("0x")) - line.find("0x"));
}

// The X id of a second viewable toplevel of process `pid` besides its main window `main` (a dialog it opened),
// or the empty text while there is none.
inline std::string dialog_window_id(pid_t pid, const std::string& main) {
    auto tree = process::run({.argv = {"xwininfo", "-root", "-tree"}, .timeout = 10s});
    if (!tree) return "";
    std::size_t start = 0;
    while (start < tree->out.size()) {
        auto end = tree->out.find('\n', start);
        std::string l = tree->out.substr(start, end - start);
        // Every toplevel of the app carries its program's class, whatever its title.
        if (l.find(": (\"quarn") != std::string::npos && l.find("10x10") == std::string::npos) {
            auto id_start = l.find("0x");
            std::string id = l.substr(id_start, l.find(' ', id_start) - id_start);
            if (id != main && shown_by(pid, id)) return id;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

// Takes the window's picture into `shot` until it is not blank (a loaded machine paints late); the
// picture's standard deviation, above 0.01 when something is drawn.
inline double screenshot_window(pid_t pid, const std::string& shot) {
    std::string line = main_window_line(pid);
    if (line.empty()) return 0;
    std::string id = line.substr(line.find("0x"), line.find(' ', line.find("0x")) - line.find("0x"));
    double deviation = 0;
    for (int attempt = 0; attempt < 20 && deviation <= 0.01; ++attempt) {
        std::this_thread::sleep_for(1s);
        auto taken = process::run({.argv = {"import", "-window", id, shot}, .timeout = 20s});
        if (!taken || !taken->success()) continue;
        auto spread =
            process::run({.argv = {"convert", shot, "-format", "%[fx:standard_deviation]", "info:"}, .timeout = 20s});
        if (spread && spread->success()) deviation = std::stod(spread->out);
    }
    return deviation;
}

}  // namespace quarn::appkit
