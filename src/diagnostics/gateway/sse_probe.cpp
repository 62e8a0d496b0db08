/*
 * Reads a server-sent event stream piece by piece until it can say whether the model answered.
 * Feed gathers bytes into lines, line gathers lines into a frame, and a blank line makes end_frame
 * hand the frame to judge. Each of them returns a result once the matter is decided and none while
 * more input is needed, so the caller stops at the first result. When the input ends undecided,
 * finish has to be called to judge what is left and always gives a result.
 */
#include "diagnostics/gateway/sse_probe.hpp"

#include <array>

#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "text/proxy_values.hpp"

namespace quarn::history {
namespace {

constexpr std::array<std::string_view, 3> announcements{"response.created", "response.queued", "response.in_progress"};

// A decision ends the probe, an announcement only leaves a provider and id to remember, and with
// neither the frame is passed over.
struct Judgement {
    std::optional<ProbeResult> decision{};
    bool announcement = false;
    std::optional<std::string> provider{};
    std::optional<std::string> response_id{};
};

using Path = std::initializer_list<std::string_view>;

// The order of the paths is their priority: the first that leads to a string wins, and a value of
// another type counts as absent.
std::optional<std::string> first_text(const json::Map& value, std::initializer_list<Path> paths) {
    for (auto path : paths)
        if (auto found = text_at(value, path)) return found;
    return std::nullopt;
}

Judgement judge(const std::optional<std::string>& event, std::string_view raw_data, std::uint64_t latency_ms,
                std::string_view token) {
    std::string_view data = unicode::trim(raw_data);
    if (data.empty() || data == "[DONE]") return {};
    auto parsed = json::parse(data);
    if (!parsed) return {};
    const json::Map& value = *parsed;
    std::optional<std::string> kind = text_at(value, {"type"});
    // The type inside the data wins over the event line, which only fills in when the data names
    // none.
    if (!kind) kind = event;
    auto status = text_at(value, {"response", "status"});
    auto response_id = first_text(value, {{"response", "id"}, {"id"}});

    // Comes before the announcements and looks at the status too, so a "response.completed" frame
    // whose response.status is "incomplete" fails the probe.
    if (kind == "response.failed" || kind == "error" || status == "incomplete" || status == "failed") {
        auto error = first_text(
            value, {{"error", "message"}, {"response", "error", "message"}, {"response", "error"}, {"message"}});
        // An error the frame names is shown uncut; without one the frame's data is quoted up to
        // 300 characters.
        error = error ? shown_gateway_text(*error, token) : shown_gateway_text(data, token, probe_error_body_chars);
        return {.decision = ProbeResult{.latency_ms = latency_ms,
                                        .http_status = 200,
                                        .upstream_error = std::move(error),
                                        .response_id = std::move(response_id)}};
    }
    bool names_response = (kind && kind->starts_with("response.")) || text_at(value, {"object"}) == "response";
    if (!names_response) return {};
    auto provider = first_text(
        value,
        {{"response", "metadata", "provider"}, {"metadata", "provider"}, {"response", "provider"}, {"provider"}});
    // The stream opens with these before the model has done anything: a later frame may still fail.
    for (auto announced : announcements)
        if (kind == announced) return {.announcement = true, .provider = provider, .response_id = response_id};
    // The first response frame past the announcements is enough: a "response.output_text.delta"
    // already passes, with the latency handed in for that frame.
    return {.decision = ProbeResult{.ok = true,
                                    .latency_ms = latency_ms,
                                    .http_status = 200,
                                    .provider = std::move(provider),
                                    .response_id = std::move(response_id)}};
}

ProbeResult read_failure(std::string_view error, std::uint64_t latency_ms) {
    return ProbeResult{.latency_ms = latency_ms,
                       .http_status = 200,
                       .upstream_error = std::string(network_error_prefix) + mask_env_proxy_values(error)};
}

}  // namespace

std::optional<ProbeResult> parse_probe_sse_frame(const std::optional<std::string>& event, std::string_view data,
                                                 std::uint64_t latency_ms, std::string_view token) {
    return judge(event, data, latency_ms, token).decision;
}

std::optional<ProbeResult> SseProbeReader::end_frame(std::uint64_t latency_ms) {
    Judgement j = judge(m_event, m_data, latency_ms, m_token);
    // Cleared whatever the verdict, so no event name or data leaks into the next frame. The
    // announced provider and id stay, and fill only the gaps of a passing decision.
    m_event.reset();
    m_data.clear();
    m_has_data = false;
    if (j.announcement) {
        if (j.provider) m_announced_provider = std::move(j.provider);
        if (j.response_id) m_announced_id = std::move(j.response_id);
        return std::nullopt;
    }
    if (j.decision && j.decision->ok) {
        if (!j.decision->provider) j.decision->provider = m_announced_provider;
        if (!j.decision->response_id) j.decision->response_id = m_announced_id;
    }
    return j.decision;
}

std::optional<ProbeResult> SseProbeReader::line(std::string_view text, std::uint64_t latency_ms) {
    if (!utf8::is_valid(text)) return read_failure("stream line is not valid UTF-8", latency_ms);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    if (text.empty()) return end_frame(latency_ms);
    if (text.starts_with("event:")) {
        m_event = std::string(unicode::trim(text.substr(6)));
    } else if (text.starts_with("data:")) {
        std::string_view value = text.substr(5);
        // Strips all leading white space, not just the single space after the colon.
        while (!value.empty()) {
            std::size_t pos = 0;
            auto decoded = utf8::decode_one(value, pos);
            if (!decoded || !unicode::is_white_space(*decoded)) break;
            value.remove_prefix(pos);
        }
        // Asks the flag and not whether m_data is empty, so an empty first line counts: "data:"
        // followed by "data: x" gives a newline and then x.
        if (m_has_data) m_data += '\n';
        m_data += value;
        m_has_data = true;
    }
    return std::nullopt;
}

std::optional<ProbeResult> SseProbeReader::feed(std::string_view chunk, std::uint64_t latency_ms) {
    // m_read never exceeds the cap, so the subtraction cannot wrap. With 10 bytes left, a chunk of
    // 10 or of 25 is cut to 10, read, and then finished.
    bool capped = chunk.size() >= sse_probe_max_bytes - m_read;
    if (capped) chunk = chunk.substr(0, sse_probe_max_bytes - m_read);
    m_read += chunk.size();
    for (std::size_t newline; (newline = chunk.find('\n')) != std::string_view::npos;) {
        m_pending.append(chunk.substr(0, newline + 1));
        chunk.remove_prefix(newline + 1);
        std::string complete = std::move(m_pending);
        m_pending.clear();
        // A decision drops the rest of the chunk unread.
        if (auto decided = line(complete, latency_ms)) return decided;
    }
    m_pending.append(chunk);
    if (capped) return finish(latency_ms);
    return std::nullopt;
}

ProbeResult SseProbeReader::finish(std::uint64_t latency_ms) {
    // A last line without its newline is read as complete, and end_frame then closes the frame as
    // a blank line would. A stream that ends right after its only data line is thus still judged.
    if (!m_pending.empty()) {
        std::string last = std::move(m_pending);
        m_pending.clear();
        if (auto decided = line(last, latency_ms)) return *decided;
    }
    if (auto decided = end_frame(latency_ms)) return *decided;
    return ProbeResult{.latency_ms = latency_ms, .http_status = 200, .upstream_error = std::string(no_valid_sse_event)};
}

}  // namespace quarn::history
