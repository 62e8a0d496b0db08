#include "support/own_display.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace quarn::testkit {
namespace {

using namespace std::chrono_literals;

std::string g_display;

// Both die with the test process even when it is killed outright (a ctest time-out).
std::vector<std::string> dying_with_us(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--pdeathsig", "KILL"});
    return argv;
}

bool window_manager_ready() {
    auto supported = x_tool({"xprop", "-root", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK"}, 10s);
    // Keys and clicks go to windows the manager activates, so the manager must say it can.
    return supported && supported->success() && supported->out.find("_NET_ACTIVE_WINDOW") != std::string::npos &&
           supported->out.find("window id #") != std::string::npos;
}

}  // namespace

OwnDisplay::OwnDisplay() {
    // -displayfd 1: the server writes the number of the free display it took to its standard output.
    m_server.emplace(dying_with_us({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten",
                                    "tcp", "-noreset"}),
                     std::vector<std::pair<std::string, std::string>>{});
    auto number = m_server->read_line(60s);
    if (!number || number->empty() || number->find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("Xvfb reported no display number (" + number.value_or("nothing") +
                                 "): " + m_server->error_output());
    m_name = ":" + *number;
    g_display = m_name;
    ::setenv("DISPLAY", m_name.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // WebKit paints without a GPU on this server.
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);

    // The window manager's settings and session files go to a throw-away home.
    auto home = m_dir.path() / "openbox-home";
    std::filesystem::create_directories(home / ".config");
    m_window_manager.emplace(dying_with_us({"/usr/bin/openbox", "--sm-disable"}),
                             std::vector<std::pair<std::string, std::string>>{
                                 {"DISPLAY", m_name},
                                 {"HOME", home.string()},
                                 {"XDG_CONFIG_HOME", (home / ".config").string()},
                                 {"XDG_CACHE_HOME", (home / ".cache").string()},
                             });
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!window_manager_ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("openbox did not manage " + m_name + ": " + m_window_manager->error_output());
        std::this_thread::sleep_for(50ms);
    }
}

OwnDisplay::~OwnDisplay() {
    // Asked to end, so the server takes its socket and lock file with it; killed only when it does not.
    for (auto* child : {&m_window_manager, &m_server}) {
        if (!*child) continue;
        (*child)->signal(SIGTERM);
        (void)(*child)->wait(10s);
        child->reset();
    }
    g_display.clear();
}

const std::string& own_display() {
    return g_display;
}

Result<process::Output> x_tool(std::vector<std::string> argv, std::chrono::seconds timeout) {
    if (g_display.empty()) return fail("no display of the test's own was started");
    return process::run({.argv = std::move(argv), .env_set = {{"DISPLAY", g_display}}, .timeout = timeout});
}

}  // namespace quarn::testkit
