// rollout_patch.hpp — one session-file line moved to the managed provider and an offered model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::history {

// The line rewritten when its payload, or the payload's turn_context, names a model_provider text other
// than "quarn": that provider becomes "quarn", and a model text that is not offered becomes
// `default_model`. The whole record comes back as compact JSON with every object's keys sorted, without
// a line end. None when nothing changes, the line is no JSON, or it lacks "model_provider" as a key
// (tested on the text first, so most lines are never parsed).
std::optional<std::string> patch_rollout_line(std::string_view line, const std::vector<std::string>& offered_models,
                                              std::string_view default_model);

}  // namespace quarn::history
