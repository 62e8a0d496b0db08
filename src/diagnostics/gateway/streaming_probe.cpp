#include "diagnostics/gateway/streaming_probe.hpp"

#include <chrono>

#include <fmt/format.h>

#include "diagnostics/gateway/responses_probe.hpp"
#include "diagnostics/gateway/sse_probe.hpp"
#include "text/proxy_values.hpp"

namespace quarn::history {
namespace {

constexpr std::string_view probe_limit_ran_out = "the streaming probe's limit of {} ms ran out";

// At most the cap's bytes of an error body, ending on a whole character.
std::string_view capped(std::string_view body) {
    if (body.size() <= sse_probe_max_bytes) return body;
    std::size_t end = sse_probe_max_bytes;
    while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) --end;
    return body.substr(0, end);
}

ProbeResult network_error(std::uint16_t status, std::string_view message, std::uint64_t latency_ms) {
    return ProbeResult{.latency_ms = latency_ms,
                       .http_status = status,
                       .upstream_error = std::string(network_error_prefix) + mask_env_proxy_values(message)};
}

}  // namespace

ProbeResult probe_responses_streaming(const GatewayClient& client, std::string_view gateway_base,
                                      std::string_view token, std::string_view model,
                                      const std::optional<std::string>& effort) {
    http::Request request = client.request("POST", responses_url(gateway_base));
    request.bearer = std::string(token);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "text/event-stream"}};
    request.body = responses_probe_body(model, effort, true);
    request.timeout = client.probe_limit;

    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, ms.count()));
    };
    SseProbeReader reader(token);
    std::optional<ProbeResult> decided;
    request.body_sink = [&](const http::Response&, std::string_view chunk) {
        decided = reader.feed(chunk, elapsed());
        return decided ? http::SinkVerdict::stop : http::SinkVerdict::more;
    };

    auto outcome = http::send(request);
    if (decided) return *decided;
    if (outcome) return reader.finish(elapsed());
    const http::Failure& failure = outcome.error();
    auto status = static_cast<std::uint16_t>(failure.status);
    if (failure.limit_ran_out)
        return network_error(failure.status >= 400 ? status
                             : failure.status != 0 ? 200
                                                   : 0,
                             fmt::format(fmt::runtime(probe_limit_ran_out), client.probe_limit.count()), elapsed());
    switch (failure.kind) {
        case http::FailureKind::status:
            return error_status_result(status, capped(failure.body), elapsed(), token);
        case http::FailureKind::body_unreadable:
            // A stream that broke off is read as far as it came; its status was a success.
            return network_error(failure.status >= 400 ? status : 200, failure.message, elapsed());
        case http::FailureKind::refused:
        case http::FailureKind::transport:
            break;
    }
    return network_error(0, failure.message, elapsed());
}

}  // namespace quarn::history
