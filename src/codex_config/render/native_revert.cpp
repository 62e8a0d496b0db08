#include "codex_config/render/native_revert.hpp"

#include "account/workspace_selection.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/render/config_file.hpp"
#include "codex_config/render/give_back.hpp"

namespace quarn::codex_config {

Result<void> revert_to_native() {
    auto lock = TRY(account::hold_workspace_selection());
    TRY(stop_voice_for_give_back());
    remove_auth_stub();
    auto path = codex_config_path();
    if (!path) return {};
    auto text = read_existing_text(*path);
    if (!text) return {};
    return replace_via_sibling(*path, native_config_text(*text));
}

}  // namespace quarn::codex_config
