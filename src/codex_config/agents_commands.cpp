#include "codex_config/agents_commands.hpp"

#include "codex_config/agents_md.hpp"
#include "codex_config/first_run_defaults.hpp"
#include "codex_config/prefs_sync.hpp"
#include "platform/base/json.hpp"

namespace quarn::codex_config {
using shell::CommandArgs;

void bind_agents_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "get_agents_md", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::string_text_or_null(get_agents_md());
    });
    shell::bind_row(handlers, "set_agents_md", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return json::string_text(TRY(set_agents_md(args.text("content"))));
    });
    shell::bind_row(handlers, "sync_prefs", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return json::string_text(TRY(sync_prefs_recorded(args.text("adminUrl"))));
    });
    shell::bind_row(handlers, "apply_codex_recommended_defaults",
                    [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
                        return json::string_text(TRY(apply_codex_recommended_defaults()));
                    });
}

}  // namespace quarn::codex_config
