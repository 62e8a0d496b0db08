#include "codex_control/commands.hpp"

#include "codex_control/codex_status.hpp"
#include "codex_control/codex_update.hpp"
#include "codex_control/mirror_update.hpp"

namespace quarn::codex_control {
namespace {

using shell::CommandArgs;

std::string status_json(Refresh refresh) {
    return json::dump(compute_codex_status(refresh).to_json());
}

}  // namespace

void bind_commands(shell::CommandHandlers& handlers, RestartTiming restart) {
    shell::bind_row(handlers, "codex_status", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return status_json(Refresh::cached);
    });
    shell::bind_row(handlers, "redetect_codex", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return status_json(Refresh::force);
    });
    shell::bind_row(handlers, "codex_running", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::bool_text(codex_running());
    });
    shell::bind_row(handlers, "launch_codex", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return shell::null_on_success(launch_codex());
    });
    // The outcome of a restart is not reported anywhere.
    shell::bind_row(handlers, "restart_codex", [restart](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        (void)restart_codex_blocking(restart);
        return std::string("null");
    });
    shell::bind_row(handlers, "codex_update", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::string_text(TRY(codex_update()));
    });
    shell::bind_row(handlers, "codex_mirror_update_check",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        return json::dump(TRY(codex_mirror_update_check(args.text("adminUrl"))).to_json());
                    });
    shell::bind_row(handlers, "codex_check_update", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::dump(codex_check_update_blocking().to_json());
    });
    shell::bind_row(handlers, "set_codex_auto_update",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        return json::bool_text(TRY(set_codex_auto_update(args.boolean("enabled"))));
                    });
}

}  // namespace quarn::codex_control
