#include "account/workspace_selection.hpp"

#include "account/byok_plan.hpp"
#include "account/keychain.hpp"
#include "voice/process_slot.hpp"
#include "voice/start_admission.hpp"

namespace quarn::account {

Result<void> apply_workspace_change(WorkspaceSelection& selection, std::optional<std::string> stored) {
    voice::START_EPOCH.fetch_add(1);
    TRY(voice::stop_after_cancel());
    selection.generation += 1;
    selection.workspace_id = std::move(stored);
    codex_config::clear_active_byok_plan();
    return {};
}

Result<WorkspaceSelection> workspace_selection_snapshot() {
    auto selection = TRY(hold_workspace_selection());
    auto stored = TRY(keychain_get(active_workspace_key));
    if (stored != selection->workspace_id) TRY(apply_workspace_change(*selection, std::move(stored)));
    return *selection;
}

Result<std::optional<WorkspaceSelectionLock>> lock_workspace_selection(
    const std::optional<WorkspaceSelection>& snapshot) {
    if (!snapshot) return std::optional<WorkspaceSelectionLock>();
    auto selection = TRY(hold_workspace_selection());
    if (*selection != *snapshot) return fail(std::string(workspace_selection_stale));
    return std::optional<WorkspaceSelectionLock>(std::move(selection));
}

}  // namespace quarn::account
