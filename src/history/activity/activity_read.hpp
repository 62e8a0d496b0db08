// activity_read.hpp — reading the app's activity log back: the Activity view's list, the page's own
// errors recorded into it, and the audit export of the whole log with the model calls of Codex's
// session files. The log is read line by line: a torn or damaged line is dropped, never the rest.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/activity_log.hpp"

namespace quarn::history {

inline constexpr std::size_t every_line = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t stored_activity_window = 400;
inline constexpr std::size_t activity_llm_events = 200;
inline constexpr std::size_t activity_list_limit = 300;
inline constexpr std::size_t audit_llm_events = 5000;
inline constexpr std::size_t client_error_chars = 2000;
inline constexpr std::size_t client_error_summary_chars = 120;
inline constexpr std::string_view client_error_fallback_summary = "客户端错误";

// One log line as a record: a JSON object with text `id`, `ts`, `type`, `summary` and `status`, a
// `payload` of any value and an `error` that is text, null or missing; no key twice. Other keys are
// ignored. None for anything else.
std::optional<shell::ActivityEvent> activity_event_from_line(std::string_view line);

// The events whose status is exactly "failed", in order.
std::vector<shell::ActivityEvent> keep_failed(std::vector<shell::ActivityEvent> events);

// The records among the last `n` lines of the log (blank and damaged lines count), in file order, each
// text redacted again as the writer would.
std::vector<shell::ActivityEvent> read_stored_activity(std::size_t n);

// Stored records and model-call events, newest first by time-stamp text (stable: stored records
// first on a tie), at most 300.
std::vector<shell::ActivityEvent> activity_log();

// Records a page error as "client.error" (status "failed"); the writer redacts it. Never fails.
void record_client_error(std::string_view message, std::optional<std::string_view> kind);

// The audit document of every readable record and up to 5000 model-call events, pretty-printed.
std::string export_activity_audit();

// Stable sort by `ts`, greatest first, comparing bytes.
void sort_newest_first(std::vector<shell::ActivityEvent>& events);

}  // namespace quarn::history
