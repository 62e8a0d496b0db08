// byok_plan.hpp — the bring-your-own-key plan the server confirmed for the active workspace.
// Held in memory only: absent after launch and after every account, session or workspace change, so a
// member can edit local channels only for a plan the server has confirmed since.
#pragma once

#include <atomic>

#include <optional>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/poisonable_mutex.hpp"

namespace quarn::codex_config {

enum class WorkspaceByokPlan { basic, pro, team };

inline PoisonableMutex<std::optional<WorkspaceByokPlan>> ACTIVE_BYOK_PLAN;

// "basic" or "pro" after trimming Unicode white space and lower-casing ASCII; team plans and anything
// else fail with the texts the page shows.
[[nodiscard]] Result<WorkspaceByokPlan> parse_local_byok_plan(std::string_view plan);

// The parsed plan when it is the active one, else the reason it is not allowed.
[[nodiscard]] Result<WorkspaceByokPlan> authorize_local_byok_plan(std::string_view plan);

// Forgets the plan; a poisoned lock leaves it as it is, silently.
void clear_active_byok_plan();

// Whether a member's own channel is what config.toml holds now: set by a BYOK apply, cleared by the
// user's own gateway apply and by every token, workspace or session change (with the active plan).
// While it is set, the background resync and the keeper leave config.toml alone.
inline std::atomic<bool> BYOK_CHANNEL_IN_FORCE{false};

}  // namespace quarn::codex_config
