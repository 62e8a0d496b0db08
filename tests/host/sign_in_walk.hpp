// sign_in_walk.hpp — the real-app tests' way in: "use an e-mail code", "paste a token", the fake
// organisation's pasted token, then the picker's enter button until the workspace is selected.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/app_kit.hpp"
#include "support/fake_org.hpp"
#include "support/x_input.hpp"

namespace quarn::appkit {

// Tabs `tabs` times from the page's top and presses Return there, then waits until the window shows the
// screen that led to.
inline void open_from_top(const std::string& window, int tabs) {
    testkit::tab_from_top(window, tabs);
    // The tabs are drawn before the picture the new screen must differ from is taken.
    press_for_new_screen(window, "Return");
}

// The sign-in screen is up in `window`; `on_screen` sees each step's screen (a screenshot).
inline void sign_in_with_pasted_token(const testkit::TempHome& home, testkit::FakeOrg& org, const std::string& window,
                                      const std::function<void(const std::string&)>& on_screen = {}) {
    using testkit::key;
    testkit::xdotool({"windowactivate", "--sync", window});
    // Browser sign-in screen: language switch, reopen browser, "use an e-mail code".
    ASSERT_NO_FATAL_FAILURE(open_from_top(window, 3));
    if (on_screen) on_screen("email");
    // E-mail screen: language switch, reopen browser, e-mail field, (send, disabled), "paste a token".
    ASSERT_NO_FATAL_FAILURE(open_from_top(window, 4));
    testkit::type(window, testkit::FakeOrg::paste_token());
    if (on_screen) on_screen("paste");
    key(window, "Return");
    // Two workspaces and no remembered choice: the picker, with the active one chosen.
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "workspace"); }, 60s))
        << testing::PrintToString(stages(home));
    if (on_screen) on_screen("workspace");
    ASSERT_TRUE(wait_for([&] { return !org.admin().requests_to("/api/v1/me/workspaces").empty(); }));
    // Picker: the enter button comes after the radios and the check box, which the engine may or may not
    // stop at when tabbing; Return on either of them does nothing.
    auto selected = [&] { return !org.admin().requests_to("/api/v1/me/workspace/select").empty(); };
    for (int tabs = 1; tabs <= 3 && !selected(); ++tabs) {
        testkit::tab_from_top(window, tabs);
        key(window, "Return");
        wait_for(selected, 10s);
    }
    if (!selected() && on_screen) on_screen("picker");
    ASSERT_TRUE(wait_for(selected, 30s));
}

}  // namespace quarn::appkit
