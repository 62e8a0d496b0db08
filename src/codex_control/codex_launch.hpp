// codex_launch.hpp — starting, bringing forward and relaunching the Codex desktop app.
// Works on the bundle that discovery finds; every tool runs synchronously on the caller's thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_control {

// An AppleScript string literal of `text`: in double quotes, `"` and `\` escaped with a backslash.
std::string applescript_quote(std::string_view text);

// `open` on the bundle; with a voice sidecar running, "--env CODEX_APP_SERVER_CHATGPT_BASE_URL=…"
// first so the app talks to it. Waits for the voice slot (a voice start in progress holds it).
[[nodiscard]] Result<void> launch_codex();

// `osascript -e 'tell application "<stem>" to activate'` for the bundle's file stem.
[[nodiscard]] Result<void> focus_codex();

struct RestartTiming {
    std::chrono::milliseconds poll{200};
    unsigned quit_polls = 25;  // checks after the quit scripts before `pkill`
    unsigned kill_polls = 15;  // checks after `pkill` before launching anyway
    // Sleeps between checks; empty: a real sleep.
    std::function<void(std::chrono::milliseconds)> sleep{};
};

// Nothing when the app is not running; otherwise quit both app names, wait, `pkill` if it lingers,
// wait again and launch whatever the last check said. The outcome is the launch's.
[[nodiscard]] Result<void> restart_codex_blocking(const RestartTiming& timing = {});

}  // namespace quarn::codex_control
