/*
 * Classifies one recorded model call by searching its error text and lays the result out as one
 * flat JSON object. The error is lowercased once, and the id, stage and reason searches each take
 * the first rule that matches, so the order of the rules is part of the result. Durations come
 * from the RFC 3339 parser, which turns the date into days since 1970 by integer arithmetic. The
 * last two functions pull a response id or a plain text out of a recorded payload.
 */
#include "history/sessions/diagnostic_payload.hpp"

#include <array>
#include <initializer_list>

#include "platform/base/ascii.hpp"
#include "text/redaction.hpp"

namespace quarn::history {
namespace {

constexpr std::size_t request_id_max_bytes = 128;

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (std::string_view needle : needles)
        if (contains(text, needle)) return true;
    return false;
}

bool is_request_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == ':' || c == '-';
}

// Positions found in lower are used to cut from error, so the two must match byte for byte in
// length; the id keeps its original case. Markers are tried in the listed order, not by their
// place in the text. "Request ID: abc-123, retry" matches at 0, skips the 11 byte marker and the
// space, and stops at the comma with "abc-123".
std::optional<std::string> gateway_request_id(std::string_view error, std::string_view lower) {
    for (std::string_view marker : {"request id:", "request_id:", "request_id=", "\"request_id\":", "response id:",
                                    "response_id:", "\"response_id\":"}) {
        // Only the first occurrence of a marker is looked at; when no id character follows it, the
        // next marker gets its turn.
        std::size_t at = lower.find(marker);
        if (at == std::string_view::npos) continue;
        std::size_t pos = at + marker.size();
        while (pos < error.size() && (error[pos] == ' ' || error[pos] == '"' || error[pos] == '\'')) ++pos;
        // A longer run of id characters is cut at the limit, not rejected.
        std::size_t end = pos;
        while (end < error.size() && end - pos < request_id_max_bytes && is_request_id_char(error[end])) ++end;
        if (end > pos) return std::string(error.substr(pos, end - pos));
    }
    return std::nullopt;
}

// The stream test must come before the connect test, since "disconnect" contains "connect": with
// the two swapped, "stream disconnected" would give dns_connect. The status counts only when no
// earlier word matched, so a text with "json" gives post_response_parse even with a status.
std::string_view failure_stage(std::string_view lower, bool has_status) {
    if (contains_any(lower, {"parse", "json", "decode", "deserialize"})) return "post_response_parse";
    if (contains_any(lower, {"sse", "stream", "disconnect", "idle"})) return "sse_stream";
    if (contains_any(lower, {"dns", "resolve", "connect", "socket"})) return "dns_connect";
    if (has_status) return "http_response";
    if (contains_any(lower, {"http", "forbidden", "unauthorized"})) return "http_response";
    if (contains_any(lower, {"provider", "model", "config"})) return "provider_selection";
    return "request";
}

// The model and quota wordings come before the status because they say more: 403 with "user quota
// insufficient" gives org_quota_exhausted, 403 without such wording gives forbidden. With another
// status, a timeout text still wins over http_error.
std::string_view failure_reason(std::string_view lower, std::optional<std::uint16_t> status) {
    if (contains_any(lower, {"model not allowed", "model-not-allowed"})) return "model_not_allowed";
    if (contains(lower, "not in") && contains(lower, "whitelist")) return "model_not_allowed";
    if (contains(lower, "allowlist") && contains(lower, "model")) return "model_not_allowed";
    if (contains(lower, "no access to model")) return "model_not_allowed";
    if (contains_any(lower, {"insufficient_user_quota", "insufficient user quota", "user quota insufficient",
                             "insufficient quota", "quota insufficient", "quota exhausted", "quota exceeded",
                             "额度不足", "额度已用尽", "余额不足", "余额已用尽"}))
        return "org_quota_exhausted";
    if (status == 403) return "forbidden";
    if (contains_any(lower, {"timeout", "timed out"})) return "timeout";
    if (contains_any(lower, {"disconnect", "broken pipe"})) return "stream_disconnected";
    if (contains_any(lower, {"dns", "resolve"})) return "dns_failure";
    if (status) return "http_error";
    return "unknown";
}

std::optional<std::int64_t> duration_ms(const std::optional<std::string>& started, std::string_view completed) {
    if (!started) return std::nullopt;
    auto start = rfc3339_epoch_millis(*started);
    auto end = rfc3339_epoch_millis(completed);
    if (!start || !end) return std::nullopt;
    // A completion before the start gives 0 rather than a negative duration.
    return *end > *start ? *end - *start : 0;
}

// A signed decimal field of the time text; any other byte than a digit after the sign gives none.
std::optional<std::int64_t> field(std::string_view text, std::size_t at, std::size_t length) {
    // substr throws when at lies past the end; the caller's check for 20 bytes rules that out.
    // Fields of at most four bytes cannot overflow the value.
    std::string_view digits = text.substr(at, length);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// C++ division truncates towards zero; this rounds down instead. For -1 and 400 the quotient is 0,
// a remainder is left and the signs differ, so the result is -1. January of year 0 needs this, as
// it counts as year -1 below. b must not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Counts years from March, so that the leap day is the last day of a year and one formula covers
// the month lengths. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 146097 * 4 +
// 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    std::int64_t y = month <= 2 ? year - 1 : year;
    std::int64_t era = floor_div(y, 400);
    std::int64_t yoe = y - 400 * era;
    std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    std::int64_t doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
    return 146097 * era + doe - 719468;
}

// An absent value leaves the key out, unlike the fields written with or_null.
void put_optional(json::Map& out, const char* key, const std::optional<std::string>& value) {
    if (value) out[key] = *value;
}

}  // namespace

json::Map diagnostic_payload(const CallFacts& facts) {
    // Stays empty without an error, which makes the stage, the reason and the request id null.
    std::optional<std::string> lower;
    if (facts.error) lower = ascii_lower(*facts.error);
    std::optional<std::string> request_id = lower ? gateway_request_id(*facts.error, *lower) : std::nullopt;

    json::Map out = json::Map::object();
    out["session_id"] = facts.session_id;
    out["conversation_id"] = facts.session_id;
    out["correlation_id"] = facts.turn_id.value_or(facts.session_id);
    out["correlation_scope"] = "local_turn";
    out["correlation_reason"] = facts.turn_id ? "turn_id" : "session_id_fallback";
    out["provider"] = facts.provider.value_or("unavailable");
    out["endpoint"] = facts.endpoint.value_or("unavailable");
    out["attempt"] = json::or_null<json::Map>(facts.attempt);
    out["attempt_state"] = facts.attempt ? "explicit_in_local_error" : "unavailable";
    out["failure_stage"] = lower ? json::Map(failure_stage(*lower, facts.http_status.has_value())) : json::Map();
    out["failure_reason"] = lower ? json::Map(failure_reason(*lower, facts.http_status)) : json::Map();
    out["http_status"] = json::or_null<json::Map>(facts.http_status);
    out["started_at"] = json::or_null<json::Map>(facts.started_at);
    out["completed_at"] = facts.completed_at;
    out["duration_ms"] = json::or_null<json::Map>(duration_ms(facts.started_at, facts.completed_at));
    out["diagnostic_origin"] = "codex_transport";
    // A missing provider compares unequal, so it falls under stale_or_unknown_provider.
    out["config_source"] = facts.provider == "quarn" ? "managed_config" : "stale_or_unknown_provider";
    out["gateway_request_id"] = json::or_null<json::Map>(request_id);
    out["gateway_request_id_state"] = request_id ? "available" : "unavailable";
    out["gateway_request_id_reason"] = request_id ? "emitted_in_local_error" : "not_emitted_by_local_rollout";
    put_optional(out, "response_id", facts.response_id);
    put_optional(out, "cwd", facts.cwd);
    put_optional(out, "model", facts.model);
    put_optional(out, "reasoning_effort", facts.reasoning_effort);
    if (facts.error) {
        std::string detail = sanitize_diagnostic_text(*facts.error);
        if (!detail.empty()) out["failure_detail"] = std::move(detail);
    }
    return out;
}

std::optional<std::int64_t> rfc3339_epoch_millis(std::string_view text) {
    // Date and time take 19 bytes, so a text that ends right after the seconds is refused, and
    // text[19] can be read below.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T') return std::nullopt;
    auto year = field(text, 0, 4);
    auto month = field(text, 5, 2);
    auto day = field(text, 8, 2);
    auto hour = field(text, 11, 2);
    auto minute = field(text, 14, 2);
    auto second = field(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;

    std::int64_t millis = 0;
    if (text[19] == '.') {
        std::size_t pos = 20;
        std::size_t digits = 0;
        // Digits past the third are read but not used, so the value is truncated, not rounded.
        // Missing ones are filled with zeros: ".5" gives 5, then 500, and ".123456" gives 123.
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits)
            if (digits < 3) millis = millis * 10 + (text[pos] - '0');
        if (digits == 0) return std::nullopt;
        for (std::size_t i = digits; i < 3; ++i) millis *= 10;
    }
    std::int64_t days = days_from_civil(*year, *month, *day);
    return (((days * 24 + *hour) * 60 + *minute) * 60 + *second) * 1000 + millis;
}

std::optional<std::string> answer_response_id(const json::Map& payload) {
    if (!payload.is_object()) return std::nullopt;
    // A response_id that is not a string does not end the search; response.id is tried next.
    if (auto it = payload.find("response_id"); it != payload.end() && it->is_string()) return it->get<std::string>();
    auto response = payload.find("response");
    if (response == payload.end() || !response->is_object()) return std::nullopt;
    if (auto id = response->find("id"); id != response->end() && id->is_string()) return id->get<std::string>();
    return std::nullopt;
}

// An empty string still counts as a text and is returned, not turned into none.
std::optional<std::string> message_text_fallback(const json::Map& payload) {
    if (!payload.is_object()) return std::nullopt;
    auto content = payload.find("content");
    if (content == payload.end() || !content->is_string()) return std::nullopt;
    return content->get<std::string>();
}

}  // namespace quarn::history
