// webview_boot_log.hpp — quarn-webview-startup.jsonl in the Codex home: one line per start-up stage of
// the main window, from the native side and from the page.
// Only listed stages and listed detail words are kept, so the log never holds page content or messages.
#pragma once

#include <cstdint>

#include <optional>
#include <string_view>

#include "commands/dispatcher.hpp"

namespace quarn::history {

inline constexpr std::string_view webview_boot_log_file = "quarn-webview-startup.jsonl";
inline constexpr std::uintmax_t webview_boot_log_limit = 65536;

bool is_webview_boot_stage(std::string_view stage);
bool is_webview_boot_detail(std::string_view detail);

// Never fails towards the caller; any thread.
void record_webview_boot_event(std::string_view stage, std::optional<std::string_view> detail);

// webview_boot_event.
void bind_boot_log_commands(shell::CommandHandlers& handlers);

}  // namespace quarn::history
