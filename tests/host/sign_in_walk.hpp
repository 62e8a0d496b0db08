// sign_in_walk.hpp — the real-app tests' way in: "use an e-mail code", "paste a token", the fake
// organisation's pasted token, then the picker's enter button until the workspace is selected.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/app_kit.hpp"
#include "support/fake_org.hpp"
#include "support/x_input.hpp"

namespace quarn::appkit {

inline void sign_in_with_pasted_token(const testkit::TempHome& home, testkit::FakeOrg& org, const std::string& window) {
    using testkit::tab_from_top;
    using testkit::xdotool;
    xdotool({"windowactivate", "--sync", window});
    tab_from_top(window, 3);
    xdotool({"key", "Return"});
    tab_from_top(window, 4);
    xdotool({"key", "Return"});
    xdotool({"type", "--delay", "5", testkit::FakeOrg::paste_token()});
    xdotool({"key", "Return"}, testkit::Settle::no);
    ASSERT_TRUE(wait_for([&] { return has_record(home, "ui-ready", "workspace"); }, 60s))
        << testing::PrintToString(stages(home));
    ASSERT_TRUE(wait_for([&] { return !org.admin().requests_to("/api/v1/me/workspaces").empty(); }));
    auto selected = [&] { return !org.admin().requests_to("/api/v1/me/workspace/select").empty(); };
    for (int tabs = 1; tabs <= 3 && !selected(); ++tabs) {
        tab_from_top(window, tabs);
        xdotool({"key", "Return"});
        wait_for(selected, 3s);
    }
    ASSERT_TRUE(wait_for(selected, 30s));
}

}  // namespace quarn::appkit
