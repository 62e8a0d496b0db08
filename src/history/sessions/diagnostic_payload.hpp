// diagnostic_payload.hpp — the flat JSON that ties one recorded model call to its turn, provider,
// endpoint, failure and gateway request id, so that it can be matched against the gateway's own logs.
// Pure: reads no files and never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"

namespace quarn::history {

// What one session file tells about one call; times are RFC 3339 texts as Codex wrote them.
struct CallFacts {
    std::string session_id{};
    std::optional<std::string> turn_id{};
    std::optional<std::string> cwd{};
    std::optional<std::string> model{};
    std::optional<std::string> reasoning_effort{};
    std::optional<std::string> provider{};
    std::optional<std::string> endpoint{};  // already reduced by sanitize_endpoint
    std::optional<std::string> started_at{};
    std::string completed_at{};
    std::optional<std::uint32_t> attempt{};
    std::optional<std::string> error{};  // absent for answers
    std::optional<std::string> response_id{};
    std::optional<std::uint16_t> http_status{};
};

// Keys sorted; the always-present ones are null where nothing is known. The failure stage and reason
// are classified from the error text, the gateway request id is the one the text names.
json::Map diagnostic_payload(const CallFacts& facts);

// Milliseconds since 1970-01-01T00:00:00Z of "YYYY-MM-DDTHH:MM:SS[.fraction]..."; whatever follows the
// seconds and fraction (a "Z" or an offset) is not read, so every time counts as UTC. None when the
// shape does not hold or a field is no number.
std::optional<std::int64_t> rfc3339_epoch_millis(std::string_view text);

// An answer record's response id: payload.response_id, else payload.response.id (texts only).
std::optional<std::string> answer_response_id(const json::Map& payload);

// A message's content when it is a text; none otherwise (arrays are joined by the caller).
std::optional<std::string> message_text_fallback(const json::Map& payload);

}  // namespace quarn::history
