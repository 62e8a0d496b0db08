/*
 * Keeps the tray item and the page in step with the Codex status, and looks the command line up
 * once ahead of use. A poller pass computes a status, writes it to the tray and then broadcasts
 * it; the loop around it decides only when a pass runs and whether it is forced. The start
 * functions move their arguments into the new thread, so nothing there depends on the caller's
 * stack. Choosing the tray item computes a status of its own.
 */
#include "codex_control/status_threads.hpp"

#include <thread>

#include "codex_control/codex_launch.hpp"
#include "platform/base/utf8.hpp"
#include "platform/log.hpp"
#include "platform/thread.hpp"

namespace quarn::codex_control {
namespace {

bool real_sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
    return true;
}

}  // namespace

std::string_view tray_codex_text(const CodexStatus& status) {
    if (!status.installed) return "安装 Codex";
    return status.running ? "呼出 Codex 窗口" : "启动 Codex";
}

CodexStatus poll_codex_status_once(const AppHandle& app, std::string_view tray_item, Refresh refresh) {
    CodexStatus status = compute_codex_status(refresh);
    (void)app->set_tray_item_text(tray_item, std::string(tray_codex_text(status)));
    (void)app->set_tray_item_enabled(tray_item, true);
    (void)app->emit("codex-status", json::dump(status.to_json()));
    return status;
}

void run_codex_status_poller(const AppHandle& app, std::string tray_item, PollerOptions options) {
    auto sleep = options.sleep ? options.sleep : real_sleep;
    // Zero would make the remainder below a division by zero; taken as 1 it forces every pass.
    std::uint64_t every = options.force_every == 0 ? 1 : options.force_every;
    if (!sleep(options.first_delay)) return;
    for (std::uint64_t pass = 0;; ++pass) {
        // With the defaults, passes 0, 20 and 40 are forced: 20 waits of 3000 ms, so about a
        // minute apart plus the time of the passes themselves.
        poll_codex_status_once(app, tray_item, pass % every == 0 ? Refresh::force : Refresh::cached);
        if (!sleep(options.interval)) return;
    }
}

Result<void> start_codex_status_poller(AppHandle app, std::string tray_item, PollerOptions options) {
    return start_thread("codex status",
                        [app = std::move(app), tray_item = std::move(tray_item), options = std::move(options)] {
                            run_codex_status_poller(app, tray_item, options);
                        });
}

void run_codex_prewarm(const AppHandle& app) {
    auto path = codex_cli_path();
    log::line("codex prewarm", path ? "ready=true" : "ready=false");
    json::Map payload = json::Map::object();
    // A path may hold bytes that are not valid UTF-8, which JSON text cannot carry.
    payload["path"] = path ? json::Map(utf8::repair(path->string())) : json::Map(nullptr);
    payload["ready"] = path.has_value();
    (void)app->emit("codex-prewarm", json::dump(payload));
}

Result<void> start_codex_prewarm(AppHandle app) {
    return start_thread("codex prewarm", [app = std::move(app)] { run_codex_prewarm(app); });
}

void tray_codex_action(const AppHandle& app, const std::function<void(const AppHandle&)>& install) {
    CodexStatus status = compute_codex_status(Refresh::cached);
    if (!status.installed) {
        install(app);
        return;
    }
    auto done = status.running ? focus_codex() : launch_codex();
    if (!done) log::tagged("tray Codex action failed: " + done.error());
}

}  // namespace quarn::codex_control
