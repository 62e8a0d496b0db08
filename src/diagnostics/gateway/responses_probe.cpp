/*
 * Sends one request and turns each kind of outcome into a ProbeResult: an answer is parsed, an
 * error status is read as an error, and a failure without an answer becomes a network message with
 * status 0. The token goes out as bearer and is masked again in error texts taken from a gateway
 * body.
 */
#include "diagnostics/gateway/responses_probe.hpp"

#include <chrono>

#include "platform/http.hpp"

namespace quarn::history {
namespace {

// A negative duration becomes 0; cast straight to unsigned it would read as an enormous latency.
std::uint64_t whole_ms(std::chrono::milliseconds duration) {
    return duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count());
}

}  // namespace

std::string responses_url(std::string_view gateway_base) {
    while (gateway_base.ends_with('/')) gateway_base.remove_suffix(1);
    return std::string(gateway_base) + "/responses";
}

ProbeResult probe_responses(std::string_view gateway_base, std::string_view token, std::string_view model,
                            const std::optional<std::string>& effort, int timeout_seconds) {
    http::Request request{.method = "POST",
                          .url = responses_url(gateway_base),
                          .bearer = std::string(token),
                          .timeout = std::chrono::seconds(timeout_seconds)};
    http::set_json_body(request, responses_probe_body(model, effort, false));
    auto start = std::chrono::steady_clock::now();
    auto outcome = http::send(request);
    if (outcome) {
        ProbeResult result = parse_probe_body(static_cast<std::uint16_t>(outcome->status), outcome->body,
                                              whole_ms(outcome->headers_after));
        // parse_probe_body is not given the token, so its error text is masked here;
        // error_status_result does this itself.
        if (result.upstream_error) result.upstream_error = shown_gateway_text(*result.upstream_error, token);
        return result;
    }
    const http::Failure& failure = outcome.error();
    if (failure.kind == http::FailureKind::status)
        return error_status_result(static_cast<std::uint16_t>(failure.status), failure.body,
                                   whole_ms(failure.headers_after), token);
    // An answer whose body broke off reads as an empty body.
    if (failure.kind == http::FailureKind::body_unreadable && failure.status != 0) {
        auto status = static_cast<std::uint16_t>(failure.status);
        auto latency = whole_ms(failure.headers_after);
        // The split at 400 keeps an error status on the path that is never ok. The body is empty,
        // so the other path has no token to mask.
        return failure.status >= 400 ? error_status_result(status, "", latency, token)
                                     : parse_probe_body(status, "", latency);
    }
    // These failures are timed from just before the send, as no arrival of headers is used for
    // them.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return ProbeResult{.latency_ms = whole_ms(elapsed),
                       .upstream_error = std::string(network_error_prefix) + failure.message};
}

}  // namespace quarn::history
