// responses_probe.hpp — one non-streaming Responses request to the gateway, reduced to a ProbeResult.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/gateway/probe_result.hpp"

namespace quarn::history {

// "{base}/responses" (every trailing "/" of the base removed).
std::string responses_url(std::string_view gateway_base);

// POSTs the non-streaming probe body with the token as bearer and an overall limit, on the client's
// default settings. The latency is taken when the headers arrive (or the request failed). Never fails:
// no answer gives status 0 and "网络错误: …"; a status of 400 or more is never ok.
ProbeResult probe_responses(std::string_view gateway_base, std::string_view token, std::string_view model,
                            const std::optional<std::string>& effort, int timeout_seconds);

}  // namespace quarn::history
