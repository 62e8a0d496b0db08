#include "codex_control/commands.hpp"

#include <cstdio>
#include <cstdlib>

#include "codex_control/codex_status.hpp"
#include "codex_control/codex_update.hpp"

namespace quarn::codex_control {
namespace {

using shell::CommandArgs;

std::string status_json(Refresh refresh) {
    return json::dump(compute_codex_status(refresh).to_json());
}

std::string bool_json(bool value) {
    return value ? "true" : "false";
}

}  // namespace

void bind_commands(shell::CommandHandlers& handlers, RestartTiming restart) {
    auto bind = [&](std::string_view name, shell::CommandWork work) {
        if (auto bound = handlers.bind(name, std::move(work)); !bound) {
            std::fprintf(stderr, "[quarn] commands: %s\n", bound.error().c_str());
            std::abort();
        }
    };
    bind("codex_status",
         [](const CommandArgs&, const AppHandle&) -> Result<std::string> { return status_json(Refresh::cached); });
    bind("redetect_codex",
         [](const CommandArgs&, const AppHandle&) -> Result<std::string> { return status_json(Refresh::force); });
    bind("codex_running",
         [](const CommandArgs&, const AppHandle&) -> Result<std::string> { return bool_json(codex_running()); });
    bind("launch_codex", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        TRY(launch_codex());
        return std::string("null");
    });
    // The outcome of a restart is not reported anywhere.
    bind("restart_codex", [restart](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        (void)restart_codex_blocking(restart);
        return std::string("null");
    });
    bind("codex_update", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return shell::json_string(TRY(codex_update()));
    });
    bind("codex_check_update", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::dump(codex_check_update_blocking().to_json());
    });
    bind("set_codex_auto_update", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return bool_json(TRY(set_codex_auto_update(args.boolean("enabled"))));
    });
}

}  // namespace quarn::codex_control
