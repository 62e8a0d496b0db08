// channel.hpp — one bring-your-own-key channel and its JSON form.
// Reading takes baseUrl, apiKey and fallbackEnabled beside the snake_case keys (snake_case wins when
// both are there), needs all ten fields and ignores other keys; writing uses the snake_case keys in
// declared order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

struct ByokChannel {
    std::string id{};
    std::string name{};
    std::string provider{};
    std::string base_url{};
    std::string api_key{};
    std::vector<std::string> models{};
    std::string path{};  // "direct" or "gateway"
    std::int32_t priority = 0;
    bool fallback_enabled = false;
    bool enabled = false;

    json::Record to_json() const;
};

inline constexpr std::string_view direct_path = "direct";
inline constexpr std::string_view gateway_path = "gateway";

// Fails with the reader's text ("missing field `id`", "invalid type: …").
[[nodiscard]] Result<ByokChannel> read_byok_channel(const json::Record& value);
[[nodiscard]] Result<std::vector<ByokChannel>> read_byok_channels(const json::Record& value);

json::Record channels_json(const std::vector<ByokChannel>& channels);

}  // namespace quarn::codex_config
