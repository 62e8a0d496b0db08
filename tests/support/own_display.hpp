// own_display.hpp — a headless X server and window manager of the test process's own, so that GUI tests
// running side by side never share a display, a keyboard focus or a busy window manager.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/process.hpp"
#include "support/live_process.hpp"
#include "support/temp_home.hpp"

namespace quarn::testkit {

// Starts Xvfb (it picks a free display number and reports it) and openbox on it, points DISPLAY at it and
// returns once the window manager manages the screen; both end with this object, or with the process when
// it is killed. Throws with what the server or the window manager printed when either does not come up.
class OwnDisplay {
public:
    OwnDisplay();
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    const std::string& name() const { return m_name; }

private:
    TempDir m_dir;
    std::optional<LiveProcess> m_server;
    std::optional<LiveProcess> m_window_manager;
    std::string m_name;
};

// The display the running OwnDisplay started (":N"); empty when there is none.
const std::string& own_display();

// Runs an X tool (xdotool, xprop, xwininfo, import) against own_display(), whatever DISPLAY says by then.
[[nodiscard]] Result<process::Output> x_tool(std::vector<std::string> argv,
                                             std::chrono::seconds timeout = std::chrono::seconds(20));

}  // namespace quarn::testkit
