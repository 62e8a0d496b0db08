/*
 * Builds the one table through which the page's commands reach their handlers. It starts from the
 * shell's built-in handlers, hands the same table to one binder after another and returns it
 * filled. run makes it before the host exists, and the host's invoke callback shares ownership of
 * it and dispatches into it.
 */
#include "lib/command_handlers.hpp"

#include "account/commands.hpp"
#include "bridge/commands.hpp"
#include "bridge/relay_commands.hpp"
#include "codex_config/agents_commands.hpp"
#include "codex_config/byok/commands.hpp"
#include "codex_config/marketplace/commands.hpp"
#include "codex_config/mcp_commands.hpp"
#include "codex_config/plugin_commands.hpp"
#include "codex_config/render/commands.hpp"
#include "codex_config/render/managed_cleanup.hpp"
#include "codex_config/sync/commands.hpp"
#include "codex_control/codex_install.hpp"
#include "codex_control/codex_workdir.hpp"
#include "codex_control/commands.hpp"
#include "codex_control/download_preflight.hpp"
#include "codex_control/onboarding_receipts.hpp"
#include "desktop/desktop_commands.hpp"
#include "diagnostics/commands.hpp"
#include "diagnostics/gateway/commands.hpp"
#include "diagnostics/model_test/commands.hpp"
#include "fixtures/models_interaction.hpp"
#include "fixtures/onboarding_fixture.hpp"
#include "history/boot_log/webview_boot_log.hpp"
#include "history/commands.hpp"
#include "history/reports/commands.hpp"
#include "shell/autostart.hpp"
#include "voice_page/commands.hpp"

namespace quarn::lib {

shell::CommandHandlers app_command_handlers() {
    shell::CommandHandlers handlers = shell::builtin_handlers();
    shell::bind_autostart_commands(handlers);
    // The desktop binder gets the managed cleanup as an argument; this call is where the two
    // subsystems meet, so a change to the cleanup's signature shows up here.
    shell::bind_desktop_commands(handlers, codex_config::cleanup_codex_managed);
    account::bind_commands(handlers);
    codex_config::bind_agents_commands(handlers);
    codex_config::bind_mcp_commands(handlers);
    // Bound without asking here whether a fixture mode is on.
    codex_control::bind_fixture_commands(handlers);
    codex_control::bind_commands(handlers);
    codex_config::bind_plugin_commands(handlers);
    // Several namespaces have a bind_commands of their own, so the qualifier decides which rows
    // are added.
    codex_config::bind_commands(handlers);
    codex_config::bind_sync_commands(handlers);
    codex_config::bind_marketplace_commands(handlers);
    codex_config::bind_byok_commands(handlers);
    codex_control::bind_receipt_commands(handlers);
    codex_control::bind_preflight_commands(handlers);
    codex_control::bind_install_commands(handlers);
    codex_control::bind_workdir_commands(handlers);
    bridge::bind_commands(handlers);
    bridge::bind_relay_commands(handlers);
    history::bind_fixture_commands(handlers);
    history::bind_boot_log_commands(handlers);
    history::bind_commands(handlers);
    history::bind_gateway_commands(handlers);
    history::bind_diagnostic_commands(handlers);
    history::bind_model_test_commands(handlers);
    history::bind_report_commands(handlers);
    voice::bind_commands(handlers);
    // A new subsystem needs its own call above this line; declaring a binder alone adds nothing to
    // the table.
    return handlers;
}

}  // namespace quarn::lib
