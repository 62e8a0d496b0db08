#include "diagnostics/gateway/probe_result.hpp"

#include "shell/text.hpp"
#include "text/redaction.hpp"

namespace quarn::history {

json::Record to_json(const ProbeResult& result) {
    json::Record out;
    out["ok"] = result.ok;
    out["latency_ms"] = result.latency_ms;
    out["http_status"] = result.http_status;
    out["provider"] = json::or_null(result.provider);
    out["upstream_error"] = json::or_null(result.upstream_error);
    out["response_id"] = json::or_null(result.response_id);
    return out;
}

std::string responses_probe_body(std::string_view model, const std::optional<std::string>& effort, bool stream) {
    json::Map part{{"text", "ping"}, {"type", "input_text"}};
    json::Map message{{"content", json::Map::array({part})}, {"role", "user"}};
    json::Map body{{"input", json::Map::array({message})},
                   {"max_output_tokens", 32},
                   {"model", std::string(model)},
                   {"stream", stream}};
    if (effort) body["reasoning"] = json::Map{{"effort", *effort}};
    return json::dump(body);
}

std::optional<std::string> text_at(const json::Map& value, std::initializer_list<std::string_view> path) {
    const json::Map* at = &value;
    for (auto key : path) {
        if (!at->is_object()) return std::nullopt;
        auto found = at->find(key);
        if (found == at->end()) return std::nullopt;
        at = &*found;
    }
    if (!at->is_string()) return std::nullopt;
    return at->get<std::string>();
}

ProbeResult parse_probe_body(std::uint16_t status, std::string_view body, std::uint64_t latency_ms) {
    ProbeResult result{.latency_ms = latency_ms, .http_status = status};
    bool names_response = false;
    if (auto parsed = json::parse(body)) {
        result.provider = text_at(*parsed, {"metadata", "provider"});
        if (!result.provider) result.provider = text_at(*parsed, {"provider"});
        result.response_id = text_at(*parsed, {"id"});
        result.upstream_error = text_at(*parsed, {"error", "message"});
        if (!result.upstream_error) result.upstream_error = text_at(*parsed, {"error"});
        names_response = result.response_id || text_at(*parsed, {"object"}) == "response";
    }
    // A proxy or captive portal answers 200 too: only a Responses object proves the gateway answered.
    if (status == 200 && !result.upstream_error && !names_response)
        result.upstream_error = shell::truncate_chars(body, probe_error_body_chars);
    result.ok = !result.upstream_error && status == 200;
    return result;
}

std::string shown_gateway_text(std::string_view text, std::string_view token, std::optional<std::size_t> max_chars) {
    std::string masked(text);
    mask_held_secret(masked, token);
    std::string redacted = sanitize_diagnostic_text(masked);
    return max_chars ? shell::truncate_chars(redacted, *max_chars) : redacted;
}

ProbeResult error_status_result(std::uint16_t status, std::string_view body, std::uint64_t latency_ms,
                                std::string_view token) {
    ProbeResult result = parse_probe_body(status, body, latency_ms);
    result.ok = false;
    result.upstream_error = result.upstream_error ? shown_gateway_text(*result.upstream_error, token)
                                                  : shown_gateway_text(body, token, probe_error_body_chars);
    return result;
}

}  // namespace quarn::history
