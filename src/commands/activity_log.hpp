// activity_log.hpp — the app's user-visible record of what it did: quarn-activity.jsonl in the Codex home.
// One compact JSON object per line, appended; never rewritten; the file is the user's alone (0600).
// Payload fields that can carry prompts or model output are replaced, values under secret-named keys
// are masked, and the summary, every string of the payload and the error text are redacted before
// anything reaches the disk. Writing never fails the caller: problems go to standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"

namespace quarn::shell {

inline constexpr std::string_view activity_file_name = "quarn-activity.jsonl";

struct ActivityEvent {
    std::string id{};
    std::string ts{};
    std::string type{};
    std::string summary{};
    std::string status{};
    json::Map payload{};
    std::optional<std::string> error{};

    // Members in declared order; "error" left out when there is none.
    json::Record to_json() const;
};

// Appends one record as one whole line. Callable from any thread: appends of this process take turns.
void record_activity(std::string_view type, std::string_view summary, std::string_view status, json::Map payload,
                     std::optional<std::string> error = std::nullopt);

// 32 lower-case hex digits mixed from the clock, the process id and a stack address.
std::string activity_id();

// Strings redacted; the values of keys naming prompts or model output (any ASCII case) become "<omitted>";
// any other value than null or a boolean under a secret-named key becomes "<redacted>".
void sanitize_activity_payload(json::Map& payload);

}  // namespace quarn::shell
