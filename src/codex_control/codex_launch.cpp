#include "codex_control/codex_launch.hpp"

#include <string>
#include <thread>
#include <vector>

#include "codex_control/codex_status.hpp"
#include "codex_control/system_tool.hpp"
#include "platform/base/utf8.hpp"
#include "voice/process_slot.hpp"

namespace quarn::codex_control {
namespace {

constexpr std::string_view launch_failed = "未找到已验证的 Codex/ChatGPT 应用（open 失败）—— 请确认已安装";

// Checks until the app is gone, sleeping between checks at most `polls` times; true when it still runs.
bool still_running_after(unsigned polls, const RestartTiming& timing) {
    bool running = codex_running();
    for (unsigned i = 0; running && i < polls; ++i) {
        if (timing.sleep)
            timing.sleep(timing.poll);
        else
            std::this_thread::sleep_for(timing.poll);
        running = codex_running();
    }
    return running;
}

}  // namespace

std::string applescript_quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

Result<void> launch_codex() {
    auto bundle = macos_app_dir();
    if (!bundle) return fail(std::string(launch_failed));
    std::vector<std::string> argv{"open"};
    if (auto backend = voice::backend_launch_env()) {
        argv.push_back("--env");
        argv.push_back("CODEX_APP_SERVER_CHATGPT_BASE_URL=" + *backend);
    }
    argv.push_back(bundle->string());
    auto out = run_tool(std::move(argv), open_time_limit);
    if (!out || !out->success()) return fail(std::string(launch_failed));
    return {};
}

Result<void> focus_codex() {
    auto bundle = macos_app_dir();
    if (!bundle) return fail("未找到已验证的 Codex/ChatGPT 应用");
    std::string stem = bundle->stem().string();
    if (stem.empty() || !utf8::is_valid(stem)) return fail("无法解析 Codex 应用名称");
    auto out =
        process::run({.argv = {"osascript", "-e", "tell application " + applescript_quote(stem) + " to activate"},
                      .timeout = tool_time_limit});
    if (!out) return fail("呼出 Codex 窗口失败: " + process::start_failure_cause(out.error()));
    if (!out->success()) return fail("呼出 Codex 窗口失败（应用未响应）");
    return {};
}

Result<void> restart_codex_blocking(const RestartTiming& timing) {
    if (!codex_running()) return {};
    for (std::string_view name : {"Codex", "ChatGPT"})
        (void)run_tool({"osascript", "-e", "quit app " + applescript_quote(name)});
    if (still_running_after(timing.quit_polls, timing)) {
        (void)run_tool({"pkill", "-f", std::string(codex_process_pattern)});
        (void)still_running_after(timing.kill_polls, timing);
    }
    return launch_codex();
}

}  // namespace quarn::codex_control
