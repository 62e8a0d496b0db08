// call_relay.hpp — the voice page's WebRTC offers relayed to the running sidecar, and the release of
// a call. The sidecar's address always comes from `status`, so a relay never starts or stops one.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::voice {

inline constexpr std::size_t max_offer_bytes = 1024 * 1024;
inline constexpr std::size_t max_call_id_length = 160;

struct VoiceCallAnswer {
    std::string sdp{};       // the sidecar's answer body as received
    std::string location{};  // its Location header, unchanged: the page takes the call id from it

    json::Record to_json() const;  // sdp, location
};

[[nodiscard]] Result<VoiceCallAnswer> voice_sidecar_call_impl(std::string_view sdp, const json::Record& session);
[[nodiscard]] Result<void> voice_sidecar_delete_call_impl(std::string_view call_id);

}  // namespace quarn::voice
