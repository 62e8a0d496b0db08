// channel_store.hpp — the member's channel list in the Keychain item byok_channels, as compact JSON.
// Every call first checks the plan against the one the server confirmed.
#pragma once

#include <string_view>
#include <vector>

#include "codex_config/byok/channel.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view stored_channels_corrupt = "BYOK channel 数据损坏";

// The stored list validated for the plan (a missing item: empty); the item itself is not rewritten.
[[nodiscard]] Result<std::vector<ByokChannel>> list_byok_channels(std::string_view plan);

// Validates the list for the plan and stores it; answers what was stored.
[[nodiscard]] Result<std::vector<ByokChannel>> save_byok_channels(std::vector<ByokChannel> channels,
                                                                  std::string_view plan);

}  // namespace quarn::codex_config
