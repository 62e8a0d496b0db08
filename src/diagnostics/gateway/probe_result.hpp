// probe_result.hpp — the smallest real Responses request and what its answer comes down to.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"

namespace quarn::history {

// The error text of every probe that got no usable answer.
inline constexpr std::string_view network_error_prefix = "网络错误: ";
// How much of an error body a probe quotes when the gateway names no error.
inline constexpr std::size_t probe_error_body_chars = 300;

struct ProbeResult {
    bool ok = false;
    std::uint64_t latency_ms = 0;
    std::uint16_t http_status = 0;  // 0: no answer arrived
    std::optional<std::string> provider{};
    std::optional<std::string> upstream_error{};
    std::optional<std::string> response_id{};

    bool operator==(const ProbeResult&) const = default;
};

// All six keys in declaration order, absent texts as null.
json::Record to_json(const ProbeResult& result);

// {"input":[one "ping" message],"max_output_tokens":32,"model":…,["reasoning":{"effort":…},]"stream":…},
// compact, keys sorted.
std::string responses_probe_body(std::string_view model, const std::optional<std::string>& effort, bool stream);

// The provider (metadata.provider, else provider), the id and the gateway's error (error.message, else a
// string error) of an answer body; ok only for status 200 without an error whose body is a Responses
// object (a string id, or "object": "response"). A 200 body that is none is quoted (its first 300
// characters) as the error. A body that is no JSON names no provider or id.
ProbeResult parse_probe_body(std::uint16_t status, std::string_view body, std::uint64_t latency_ms);

// What a probe may show of a text from the gateway: the token it sent masked and the whole text redacted
// before it is cut to `max_chars` (when given), since a token cut in two is recognised by neither.
std::string shown_gateway_text(std::string_view text, std::string_view token,
                               std::optional<std::size_t> max_chars = std::nullopt);

// The result of an error status: parse_probe_body, never ok, and the body's first 300 characters when
// the gateway named no error; either text shown as shown_gateway_text gives it.
ProbeResult error_status_result(std::uint16_t status, std::string_view body, std::uint64_t latency_ms,
                                std::string_view token);

// The text at a path of object members, when every step is an object and the last value a string.
std::optional<std::string> text_at(const json::Map& value, std::initializer_list<std::string_view> path);

}  // namespace quarn::history
