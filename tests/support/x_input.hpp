// x_input.hpp — key presses, typing and clicks through the test's own X server (xdotool), each aimed at a
// window named by its X id; for the real-app tests that drive the page as a user would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/own_display.hpp"

namespace quarn::testkit {

// Runs xdotool on the test's own display; a failure shows the command and what it printed.
inline void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    auto run = x_tool(args);
    ASSERT_TRUE(run && run->success()) << testing::PrintToString(args) << ": "
                                       << (run ? run->err : run.error());
}

// The key `name` ("Tab", "Return", "ctrl+a") pressed `times` times in window `window`: the window is given
// the keyboard focus by its id, then the presses go in through the X server's test extension, as a user's
// would (the engine ignores key events sent to a window directly). X delivers the presses in order, and the
// page handles them in order, so keys need no pause between them; a key whose effect the next one depends
// on (a new screen) is followed by a wait for that effect.
inline void key(const std::string& window, const std::string& name, int times = 1) {
    if (times <= 0) return;
    std::vector<std::string> args{"windowfocus", "--sync", window, "key", "--delay", "30"};
    for (int i = 0; i < times; ++i) args.push_back(name);
    xdotool(std::move(args));
}

inline void type(const std::string& window, const std::string& text) {
    xdotool({"windowfocus", "--sync", window, "type", "--delay", "5", text});
}

// A click at (x, y) of window `window`.
inline void click(const std::string& window, int x, int y) {
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

// A click on the page's empty top-left corner of `window`, so tabbing starts from the top of the page,
// then `times` tabs.
inline void tab_from_top(const std::string& window, int times) {
    click(window, 4, 4);
    key(window, "Tab", times);
}

}  // namespace quarn::testkit
