// handoff.hpp — the handoff marker (~/.quarn/handoff) and the local-intent generation.
// The give-back flow writes the marker so the app leaves Codex alone; only its existence counts.
// LOCAL_CONFIG_INTENT_GENERATION moves whenever the login mode or the marker may have changed, so a
// configuration write prepared meanwhile can see that and give up.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quarn::account {

inline std::atomic<std::uint64_t> LOCAL_CONFIG_INTENT_GENERATION{0};

// <home>/.quarn/handoff; none without a home folder.
std::optional<std::filesystem::path> handoff_path();

// Whether the marker exists (links followed); false without a home folder.
bool handoff_active();

// Removes the marker (never under an empty or relative home), ignoring every error, then moves
// LOCAL_CONFIG_INTENT_GENERATION. Takes no lock: callers hold WORKSPACE_SELECTION.
void do_clear_handoff();

// do_clear_handoff under WORKSPACE_SELECTION; a poisoned lock does nothing at all.
void clear_handoff();

}  // namespace quarn::account
