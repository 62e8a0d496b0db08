#include "codex_config/sync/commands.hpp"

#include "account/byok_plan.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/sync/chatgpt_login.hpp"
#include "codex_config/sync/ensure_flow.hpp"
#include "codex_config/sync/resync_flow.hpp"
#include "commands/activity_log.hpp"
#include "platform/base/json.hpp"
#include "platform/log.hpp"

namespace quarn::codex_config {
using shell::CommandArgs;
namespace {

constexpr std::string_view sync_activity = "config.sync";

void record_apply(const Result<ApplyResult>& outcome) {
    if (!outcome) {
        shell::record_activity(sync_activity, "应用 Codex 配置", "failed", json::Map{{"source", "apply_codex_config"}},
                               outcome.error());
        return;
    }
    shell::record_activity(sync_activity, "应用 Codex 配置", "ok",
                           json::Map{{"source", "apply_codex_config"},
                                     {"models_written", outcome->models_written},
                                     {"plugins_enabled", outcome->plugins_enabled},
                                     {"base_url", outcome->base_url},
                                     {"workspace_id", json::or_null<json::Map>(outcome->workspace_id)}});
}

// A resync that changed nothing the page must react to leaves no record.
void record_resync(const Result<ResyncResult>& outcome) {
    if (!outcome) {
        shell::record_activity(sync_activity, "重新同步配置失败", "failed", json::Map{{"source", "resync"}},
                               outcome.error());
        return;
    }
    if (!outcome->token_changed) return;
    shell::record_activity(sync_activity, "远程配置已变更并应用", "ok",
                           json::Map{{"source", "resync"},
                                     {"base_url", outcome->base_url},
                                     {"models", outcome->models},
                                     {"workspace_id", json::or_null<json::Map>(outcome->workspace_id)},
                                     {"token_changed", true}});
}

// The page gets the payload whatever the outcome: the failure travels inside it.
Result<std::string> apply_codex_config(std::string_view admin_base) {
    log::line("apply_codex_config", "spawn bg");
    // The user asks for the gateway again: a channel of their own gives way.
    BYOK_CHANNEL_IN_FORCE.store(false);
    auto outcome = ensure_augmentations(admin_base);
    record_apply(outcome);
    log::line("apply_codex_config", outcome ? "bg done ok=true" : "bg done ok=false");
    return json::dump(ConfigApplied::from(outcome).to_json());
}

Result<std::string> resync_config(std::string_view admin_base) {
    // A channel the member applied stays until they apply the gateway again or the session changes.
    if (BYOK_CHANNEL_IN_FORCE.load()) {
        auto path = codex_config_path();
        return json::dump(ResyncResult{.config_path = path ? path->string() : std::string()}.to_json());
    }
    auto outcome = resync_config_impl(admin_base, std::nullopt);
    record_resync(outcome);
    if (!outcome) return fail(outcome.error());
    return json::dump(outcome->to_json());
}

}  // namespace

void bind_sync_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "apply_codex_config", [](const CommandArgs& args, const AppHandle&) {
        return apply_codex_config(args.text("adminUrl"));
    });
    shell::bind_row(handlers, "resync_config", [](const CommandArgs& args, const AppHandle&) {
        return resync_config(args.text("adminUrl"));
    });
    shell::bind_row(handlers, "resync_config_ws",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        auto result = TRY(resync_config_impl(args.text("adminUrl"), args.text("workspace")));
                        return json::dump(result.to_json());
                    });
    shell::bind_row(handlers, "set_chatgpt_login", [](const CommandArgs& args, const AppHandle&) {
        return shell::null_on_success(set_chatgpt_login(args.boolean("enabled")));
    });
}

}  // namespace quarn::codex_config
