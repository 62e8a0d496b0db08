// workspace_selection.hpp — the cached active workspace and its generation.
// The Keychain item active_workspace is the truth; this copy notices changes, cancels what depended on
// the old workspace and lets writers that captured it give up. The generation moves on every change, so
// A→B→A is still a change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/poisonable_mutex.hpp"

namespace quarn::account {

inline constexpr std::string_view workspace_selection_poisoned = "workspace selection lock poisoned";
inline constexpr std::string_view workspace_selection_stale =
    "workspace selection changed while configuration was syncing; discarded stale config";

struct WorkspaceSelection {
    std::optional<std::string> workspace_id{};
    std::uint64_t generation = 0;

    bool operator==(const WorkspaceSelection&) const = default;
};

inline PoisonableMutex<WorkspaceSelection> WORKSPACE_SELECTION;

using WorkspaceSelectionLock = PoisonableMutex<WorkspaceSelection>::Guard;

// WORKSPACE_SELECTION held, or workspace_selection_poisoned.
[[nodiscard]] inline Result<WorkspaceSelectionLock> hold_workspace_selection() {
    return WORKSPACE_SELECTION.lock_or(std::string(workspace_selection_poisoned));
}

// Reconciles the copy with the Keychain item and returns it. On a change: moves voice::START_EPOCH,
// stops the voice sidecar (its failure is returned and the copy stays), moves the generation, takes
// the new id and clears the BYOK plan.
[[nodiscard]] Result<WorkspaceSelection> workspace_selection_snapshot();

// Without a snapshot: no lock, at once. With one: the held lock while the selection still equals it,
// else workspace_selection_stale. The holder must not take the selection again.
[[nodiscard]] Result<std::optional<WorkspaceSelectionLock>> lock_workspace_selection(
    const std::optional<WorkspaceSelection>& snapshot);

// The change sequence after the stored id became `stored` while the lock is held by the caller:
// epoch, voice stop (failure returned, copy unchanged), generation, id, BYOK plan.
[[nodiscard]] Result<void> apply_workspace_change(WorkspaceSelection& selection, std::optional<std::string> stored);

}  // namespace quarn::account
