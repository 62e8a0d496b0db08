// validation.hpp — normalising a member's channel list for a plan before it is stored or applied.
#pragma once

#include <string_view>
#include <vector>

#include "codex_config/byok/channel.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::size_t max_channel_label_bytes = 120;

// On success the list is normalised: trimmed provider with its fixed base URL, models trimmed, merged
// and in byte order, ordered by priority then id and renumbered from 0. Stops at the first failure,
// the list then partly normalised; the basic plan's direct-only rule is checked after every channel.
[[nodiscard]] Result<void> validate_local_byok_channels(std::vector<ByokChannel>& channels, std::string_view plan);

}  // namespace quarn::codex_config
