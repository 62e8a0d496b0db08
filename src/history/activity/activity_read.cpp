/*
 * Builds activity lists from two sources: the log file in the Codex home and the model calls found
 * in session files. The list view and the audit export take the same path: read stored lines,
 * redact them, append the model calls, then sort by time stamp. They differ in how much they ask
 * for, and only the list view is cut at the end. Page errors go the other way, shortened here and
 * handed to the shell's writer. Nothing is cached, so each call reads the log again.
 */
#include "history/activity/activity_read.hpp"

#include <algorithm>
#include <array>

#include "history/sessions/conversation.hpp"
#include "history/sessions/file_text.hpp"
#include "history/sessions/llm_events.hpp"
#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"
#include "platform/time_stamp.hpp"
#include "shell/app_globals.hpp"
#include "text/redaction.hpp"

namespace quarn::history {
namespace {

constexpr std::array<const char*, 5> required_texts = {"id", "ts", "type", "summary", "status"};

// The result points into `text`, so it must be copied before that text goes away.
std::string_view prefix_chars(std::string_view text, std::size_t chars) {
    return text.substr(0, utf8::prefix_bytes(text, chars));
}

// `error` is left out when the event has none, not written as null.
json::Map audit_event(const shell::ActivityEvent& event) {
    json::Map out = json::Map::object();
    if (event.error) out["error"] = *event.error;
    out["id"] = event.id;
    out["payload"] = event.payload;
    out["status"] = event.status;
    out["summary"] = event.summary;
    out["ts"] = event.ts;
    out["type"] = event.type;
    return out;
}

// A stored line is redacted again on its way out: it may be older than today's rules, or not the
// app's own.
void redact_stored(shell::ActivityEvent& event) {
    for (std::string* text : {&event.id, &event.ts, &event.type, &event.summary, &event.status})
        *text = sanitize_diagnostic_text(*text);
    if (event.error) event.error = sanitize_diagnostic_text(*event.error);
    shell::sanitize_activity_payload(event.payload);
}

}  // namespace

std::optional<shell::ActivityEvent> activity_event_from_line(std::string_view line) {
    // The strict reader refuses bad UTF-8 and a key named twice.
    auto parsed = json::parse_strict(line);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json::Map& record = *parsed;
    // A missing or non-text member rejects the whole line. The unchecked reads that build the
    // event below depend on this loop having passed.
    for (const char* key : required_texts) {
        auto it = record.find(key);
        if (it == record.end() || !it->is_string()) return std::nullopt;
    }
    auto payload = record.find("payload");
    if (payload == record.end()) return std::nullopt;
    shell::ActivityEvent event{record["id"].get<std::string>(),     record["ts"].get<std::string>(),
                               record["type"].get<std::string>(),   record["summary"].get<std::string>(),
                               record["status"].get<std::string>(), *payload};
    // A null `error` counts as no error, but a number or object there drops the line.
    if (auto error = record.find("error"); error != record.end() && !error->is_null()) {
        if (!error->is_string()) return std::nullopt;
        event.error = error->get<std::string>();
    }
    return event;
}

std::vector<shell::ActivityEvent> keep_failed(std::vector<shell::ActivityEvent> events) {
    std::erase_if(events, [](const shell::ActivityEvent& event) { return event.status != "failed"; });
    return events;
}

std::vector<shell::ActivityEvent> read_stored_activity(std::size_t n) {
    auto home = shell::codex_home();
    if (!home) return {};
    auto bytes = read_file_bytes(*home / shell::activity_file_name);
    if (!bytes) return {};
    // These views point into `bytes`, which has to stay alive and unchanged until the last line is
    // parsed.
    std::vector<std::string_view> lines;
    for_each_text_line(*bytes, [&](std::string_view line) { lines.push_back(line); });
    // With 1000 lines and n = 400, reading starts at index 600. The comparison keeps the
    // subtraction from wrapping when n is larger, as with `every_line`, where it starts at 0.
    std::size_t first = lines.size() > n ? lines.size() - n : 0;
    std::vector<shell::ActivityEvent> out;
    for (std::size_t i = first; i < lines.size(); ++i)
        if (auto event = activity_event_from_line(lines[i])) {
            redact_stored(*event);
            out.push_back(std::move(*event));
        }
    return out;
}

void sort_newest_first(std::vector<shell::ActivityEvent>& events) {
    // Text order matches time order only while the stamps share one format and one UTC offset.
    std::stable_sort(events.begin(), events.end(),
                     [](const shell::ActivityEvent& a, const shell::ActivityEvent& b) { return a.ts > b.ts; });
}

std::vector<shell::ActivityEvent> activity_log() {
    std::vector<shell::ActivityEvent> events = read_stored_activity(stored_activity_window);
    for (auto& event : extract_llm_message_events(activity_llm_events)) events.push_back(std::move(event));
    // Sorting comes before the cut so that the oldest entries are dropped: of 400 stored records
    // and 200 model calls, the newest 300 stay.
    sort_newest_first(events);
    if (events.size() > activity_list_limit) events.resize(activity_list_limit);
    return events;
}

void record_client_error(std::string_view message, std::optional<std::string_view> kind) {
    // Without a line break `find` gives the largest size value, and `min` turns that into the
    // whole message. For "a\r\nb" the summary starts from "a".
    std::string_view first_line = message.substr(0, std::min(message.find('\n'), message.size()));
    if (first_line.ends_with('\r')) first_line.remove_suffix(1);
    // Redacted before the cut: a secret cut in two is no longer recognised. The writer redacts again.
    std::string error = sanitize_diagnostic_text(message);
    std::string summary(prefix_chars(sanitize_diagnostic_text(first_line), client_error_summary_chars));
    // A message that begins with a line break has an empty first line; it gets the fallback here,
    // while `error` still carries the later text.
    if (summary.empty()) summary = client_error_fallback_summary;
    json::Map payload = {{"error_kind", std::string(kind.value_or("error"))}, {"source", "client"}};
    shell::record_activity("client.error", summary, "failed", std::move(payload),
                           std::string(prefix_chars(error, client_error_chars)));
}

std::string export_activity_audit() {
    std::vector<shell::ActivityEvent> events = read_stored_activity(every_line);
    for (auto& event : extract_llm_message_events(audit_llm_events)) events.push_back(std::move(event));
    sort_newest_first(events);
    json::Map list = json::Map::array();
    for (const auto& event : events) list.push_back(audit_event(event));
    json::Map document = {{"client_version", shell::client_version()},
                          {"event_count", events.size()},
                          {"events", std::move(list)},
                          {"exported_at", shell::now_rfc3339()},
                          {"kind", "quarn-activity-audit"},
                          {"platform", "macos"},
                          {"schema_version", 1}};
    try {
        return json::dump_pretty(document, 2);
    } catch (...) {
        return "{}";
    }
}

}  // namespace quarn::history
