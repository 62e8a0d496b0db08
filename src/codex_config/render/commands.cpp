#include "codex_config/render/commands.hpp"

#include "codex_config/render/managed_cleanup.hpp"
#include "platform/base/json.hpp"

namespace quarn::codex_config {

void bind_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "cleanup_codex_managed",
                    [](const shell::CommandArgs&, const AppHandle&) -> Result<std::string> {
                        return json::string_text(TRY(cleanup_codex_managed()));
                    });
}

}  // namespace quarn::codex_config
