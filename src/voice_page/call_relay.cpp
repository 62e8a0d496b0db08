#include "voice_page/call_relay.hpp"

#include <chrono>

#include "build_settings.hpp"
#include "platform/base/utf8.hpp"
#include "platform/http.hpp"
#include "voice/process_slot.hpp"

namespace quarn::voice {
namespace {

constexpr std::chrono::seconds call_timeout{30};
constexpr std::chrono::seconds release_timeout{5};
constexpr std::string_view not_running = "语音 sidecar 未运行";

bool valid_call_id(std::string_view id) {
    if (id.empty() || id.size() > max_call_id_length) return false;
    for (char c : id) {
        bool allowed =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

http::Request sidecar_request(std::string method, std::string url, std::chrono::seconds timeout) {
    http::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.bearer = std::string(build_settings::managed_key_placeholder);
    request.timeout = timeout;
    // The sidecar answers itself; a redirect is no answer of its.
    request.max_redirects = 0;
    request.proxy = http::Proxy::none;
    return request;
}

}  // namespace

json::Record VoiceCallAnswer::to_json() const {
    json::Record out = json::Record::object();
    out["sdp"] = sdp;
    out["location"] = location;
    return out;
}

Result<VoiceCallAnswer> voice_sidecar_call_impl(std::string_view sdp, const json::Record& session) {
    if (sdp.size() < 3 || !sdp.starts_with("v=0") || sdp.size() > max_offer_bytes || !session.is_object())
        return fail("语音 SDP/session 无效");
    auto base_url = status().base_url;
    if (!base_url) return fail(std::string(not_running));

    http::Request request = sidecar_request("POST", *base_url + "/live", call_timeout);
    request.headers = {{"Accept", "application/sdp"}};
    // Keys sorted at every depth, the session's too.
    json::Map body = {{"sdp", std::string(sdp)}, {"session", json::Map::parse(json::dump(session))}};
    http::set_json_body(request, json::dump(body));
    std::string raw;
    request.body_sink = [&raw](const http::Response&, std::string_view chunk) {
        raw.append(chunk);
        return http::SinkVerdict::more;
    };
    auto outcome = http::send(request);
    if (!outcome) {
        const http::Failure& failure = outcome.error();
        if (failure.kind == http::FailureKind::status)
            return fail("语音 sidecar 拒绝会话（HTTP " + std::to_string(failure.status) + "）");
        if (failure.kind == http::FailureKind::body_unreadable) return fail("语音 sidecar 返回内容无效");
        return fail("语音 sidecar 连接失败");
    }
    auto location = outcome->header("location");
    if (!location) return fail("语音 sidecar 没有返回 call 地址");
    if (!utf8::is_valid(raw)) return fail("语音 sidecar 返回内容无效");
    if (raw.size() <= 2 || !raw.starts_with("v=0")) return fail("语音 sidecar 返回了无效 SDP");
    return VoiceCallAnswer{.sdp = std::move(raw), .location = std::move(*location)};
}

Result<void> voice_sidecar_delete_call_impl(std::string_view call_id) {
    if (!valid_call_id(call_id)) return fail("语音 call id 无效");
    auto base_url = status().base_url;
    if (!base_url) return fail(std::string(not_running));
    auto outcome = http::send(
        sidecar_request("DELETE", *base_url + "/v1/realtime/calls/" + std::string(call_id), release_timeout));
    if (!outcome) {
        const http::Failure& failure = outcome.error();
        if (failure.kind != http::FailureKind::status) return fail("语音 call 释放连接失败");
        if (failure.status == 404 || failure.status == 410) return {};
        return fail("语音 call 释放失败（HTTP " + std::to_string(failure.status) + "）");
    }
    if (outcome->status == 200 || outcome->status == 204) return {};
    return fail("语音 call 释放失败");
}

}  // namespace quarn::voice
