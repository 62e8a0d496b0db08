#include "voice_page/commands.hpp"

#include "codex_config/managed_blocks.hpp"
#include "voice/process_slot.hpp"
#include "voice_page/call_relay.hpp"
#include "voice_page/start_stop.hpp"

namespace quarn::voice {

using shell::CommandArgs;

void bind_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "voice_sidecar_start", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::dump(TRY(voice_sidecar_start_impl()).to_json());
    });
    shell::bind_row(handlers, "voice_sidecar_stop", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::dump(TRY(voice_sidecar_stop_impl_with_hooks(codex_config::codex_config_path())).to_json());
    });
    shell::bind_row(handlers, "voice_sidecar_status", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::dump(status().to_json());
    });
    shell::bind_row(
        handlers, "voice_sidecar_call", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
            return json::dump(TRY(voice_sidecar_call_impl(args.text("sdp"), args.json_value("session"))).to_json());
        });
    shell::bind_row(handlers, "voice_sidecar_delete_call",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        TRY(voice_sidecar_delete_call_impl(args.text("callId")));
                        return std::string("true");
                    });
}

}  // namespace quarn::voice
