#include "codex_config/render/native_revert.hpp"

#include "account/workspace_selection.hpp"
#include "codex_config/render/give_back.hpp"

namespace quarn::codex_config {

Result<void> revert_to_native() {
    auto lock = TRY(account::hold_workspace_selection());
    TRY(stop_voice_for_give_back());
    TRY(give_back_codex_files());
    return {};
}

}  // namespace quarn::codex_config
