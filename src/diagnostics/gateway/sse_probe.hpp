// sse_probe.hpp — judging a streamed Responses answer from its server-sent events.
// A stream decides at its first meaningful frame: a failure frame fails, the first response.* frame
// after the announcements (created, queued, in_progress, which come before the model has done
// anything) passes. At most 64 KiB of the stream are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/gateway/probe_result.hpp"

namespace quarn::history {

inline constexpr std::size_t sse_probe_max_bytes = 64 * 1024;
inline constexpr std::string_view no_valid_sse_event = "流式响应中未收到有效 SSE 事件";

// One frame: none when it decides nothing (no data, "[DONE]", no JSON, an announcement, another kind).
// A failure's text is shown as shown_gateway_text gives it, with `token` (the one sent) masked.
std::optional<ProbeResult> parse_probe_sse_frame(const std::optional<std::string>& event, std::string_view data,
                                                 std::uint64_t latency_ms, std::string_view token = {});

// Cuts the stream into lines and frames as it arrives and keeps what the announcements named.
class SseProbeReader {
public:
    explicit SseProbeReader(std::string_view token = {}) : m_token(token) {}

    // A decision ends the reading; so does reaching the byte cap, which is the end of the stream.
    std::optional<ProbeResult> feed(std::string_view chunk, std::uint64_t latency_ms);
    // The end of the stream: the pending line and frame are judged; no decision is a failure.
    ProbeResult finish(std::uint64_t latency_ms);

private:
    std::optional<ProbeResult> line(std::string_view text, std::uint64_t latency_ms);
    std::optional<ProbeResult> end_frame(std::uint64_t latency_ms);

    std::string m_token{};
    std::string m_pending{};  // bytes of a line whose end has not come yet
    std::size_t m_read = 0;
    std::optional<std::string> m_event{};
    std::string m_data{};
    bool m_has_data = false;
    std::optional<std::string> m_announced_provider{};
    std::optional<std::string> m_announced_id{};
};

}  // namespace quarn::history
