// streaming_probe.hpp — one streaming Responses request, judged as its events arrive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/gateway/gateway_client.hpp"
#include "diagnostics/gateway/probe_result.hpp"

namespace quarn::history {

// POSTs the streaming probe body to "{base}/responses" on the caller's client (its proxy, time-outs and
// probe limit, whose end is named in the error) and stops reading at the first deciding frame. The latency runs until
// the outcome is decided. Never fails: no answer gives status 0, an error status its body's error, a stream without a
// deciding frame "流式响应中未收到有效 SSE 事件"; client texts are masked of proxy values.
ProbeResult probe_responses_streaming(const GatewayClient& client, std::string_view gateway_base,
                                      std::string_view token, std::string_view model,
                                      const std::optional<std::string>& effort);

}  // namespace quarn::history
