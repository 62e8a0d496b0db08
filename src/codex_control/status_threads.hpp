// status_threads.hpp — the two start-up threads around the Codex status, and the tray item's action.
// The poller keeps the tray's Codex item and the page current for the life of the process; the
// prewarm thread looks the command line up once so the first real use does not pay for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "codex_control/codex_status.hpp"
#include "platform/base/result.hpp"
#include "platform/host.hpp"

namespace quarn::codex_control {

// The text of the tray's Codex item for a status.
std::string_view tray_codex_text(const CodexStatus& status);

struct PollerOptions {
    std::chrono::milliseconds first_delay{400};
    std::chrono::milliseconds interval{3000};
    std::uint64_t force_every = 20;  // passes 0, 20, 40, … refresh the install facts
    // Sleeps for the given time; answering false ends the loop (tests only). Empty: a real sleep.
    std::function<bool(std::chrono::milliseconds)> sleep{};
};

// One pass: the status (forced when asked), the tray item's text and enabled state, then the
// "codex-status" broadcast. Tray and broadcast failures are ignored.
CodexStatus poll_codex_status_once(const AppHandle& app, std::string_view tray_item, Refresh refresh);

// The poller's loop on the calling thread; with a real sleep it never returns.
void run_codex_status_poller(const AppHandle& app, std::string tray_item, PollerOptions options = {});

// Starts the poller on its own thread; fails only when the system refuses a thread.
[[nodiscard]] Result<void> start_codex_status_poller(AppHandle app, std::string tray_item, PollerOptions options = {});

// Looks the command line up, writes "[quarn] codex prewarm: ready=…" and broadcasts "codex-prewarm".
void run_codex_prewarm(const AppHandle& app);
[[nodiscard]] Result<void> start_codex_prewarm(AppHandle app);

// What choosing the tray's Codex item does, with the status asked afresh: focus a running app,
// launch an installed one (a failure goes to standard error) or hand over to `install`.
void tray_codex_action(const AppHandle& app, const std::function<void(const AppHandle&)>& install);

}  // namespace quarn::codex_control
