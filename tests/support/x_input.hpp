// x_input.hpp — key presses, typing and clicks through the X server (xdotool), into whatever window has
// the keyboard focus; for the real-app tests that drive the page as a user would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"

namespace quarn::testkit {

using namespace std::chrono_literals;

enum class Settle { yes, no };

inline void xdotool(std::vector<std::string> args, Settle settle = Settle::yes) {
    args.insert(args.begin(), "xdotool");
    auto run = process::run({.argv = std::move(args), .timeout = 20s});
    ASSERT_TRUE(run && run->success()) << (run ? run->err : run.error());
    // The page handles each step (a re-render, a native call) before the next key arrives.
    if (settle == Settle::yes) std::this_thread::sleep_for(700ms);
}

// A click on the page's empty top-left corner of `window`, so tabbing starts from the top of the page,
// then `times` tabs.
inline void tab_from_top(const std::string& window, int times) {
    xdotool({"mousemove", "--window", window, "4", "4", "click", "1"});
    for (int i = 0; i < times; ++i) xdotool({"key", "Tab"});
}

}  // namespace quarn::testkit
