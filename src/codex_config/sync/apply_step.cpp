#include "codex_config/sync/apply_step.hpp"

#include <fmt/format.h>

#include "account/keychain.hpp"
#include "account/workspace_byok.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/curated_readback.hpp"
#include "codex_config/curated_snapshot.hpp"
#include "codex_config/mcp_servers.hpp"
#include "codex_config/model_catalog.hpp"
#include "codex_config/reasoning_levels.hpp"
#include "codex_config/render/auth_stub.hpp"
#include "codex_config/render/config_write.hpp"
#include "codex_control/codex_status.hpp"
#include "codex_control/codex_update.hpp"
#include "codex_control/vettrin.hpp"
#include "history/sessions/session_migration.hpp"
#include "platform/log.hpp"
#include "voice/start_admission.hpp"

namespace quarn::codex_config {
namespace {

enum class Variant { ensure, resync };

struct Applied {
    std::uint64_t models = 0;
    std::string config_path{};
};

std::string_view area(Variant variant) {
    return variant == Variant::ensure ? "ensure" : "resync";
}

void progress(Variant variant, std::string_view message) {
    if (variant == Variant::ensure) log::line("ensure", message);
}

// Whether the session the context was captured from is still the stored one.
Result<void> ensure_session_current(const account::AuthSnapshot& captured) {
    auto stored = TRY(account::keychain_get(account::refresh_token_key));
    if (account::AUTH_SESSION.load() != captured.generation || stored != captured.refresh_token)
        return fail(std::string(account::session_changed));
    return {};
}

// Runs with START_ADMISSION held by the caller.
Result<Applied> apply_synced_config(const SyncedConfig& synced, Variant variant) {
    const auto& config = synced.config;
    const auto& policy = synced.policy;

    TRY(ensure_session_current(synced.context.auth));
    auto selection = TRY(account::lock_workspace_selection(synced.context.workspace));
    TRY(ensure_local_config_intent(synced.context.intent));

    progress(variant, fmt::format("write_catalog ({} models)", config.models.size()));
    auto catalog = TRY(write_catalog(config.models, config.supported_reasoning_levels));
    auto default_model = select_default_model(catalog.models);
    if (!default_model) return fail(std::string(no_models_returned));

    account::remember_workspace_byok_plan(config, policy);
    if (account::is_team_workspace(config, policy)) {
        log::line(area(variant), "clearing member-side BYOK for Team workspace");
        TRY(account::clear_team_local_byok(config, policy));
    }

    std::optional<plugin_integrity::CuratedSnapshot> snapshot;
    if (synced.manifest) snapshot = materialize_curated_snapshot(*synced.manifest);
    if (snapshot) activate_curated_snapshot(*snapshot);

    progress(variant, "write_codex_config");
    // The selection is already held here; a snapshot would make the writer take it again.
    auto config_path = TRY(write_codex_config(config, *default_model, catalog.path, synced.curated, policy,
                                              std::nullopt));
    progress(variant, "write_auth_stub");
    TRY(write_auth_stub());

    codex_control::vettrin::apply_if_supported(codex_control::codex_cli_path());
    if (snapshot) plugin_integrity::audit_curated_plugin_readback(*snapshot);
    if (auto migrated = history::migrate_sessions_to_quarn(catalog.models, *default_model); migrated > 0)
        log::line(area(variant), fmt::format("migrated {} rollout(s) to quarn provider", migrated));
    if (variant == Variant::ensure && policy.pause_auto_update)
        (void)codex_control::set_codex_auto_update(!*policy.pause_auto_update);
    if (!policy.mcp_deny.empty()) enforce_mcp_deny(policy.mcp_deny);

    progress(variant, fmt::format("done ({} models, {} plugins)", catalog.models.size(),
                                  synced.curated ? synced.curated->plugins.size() : 0));
    return Applied{.models = catalog.models.size(), .config_path = config_path.string()};
}

std::optional<std::string> result_workspace(const SyncedConfig& synced) {
    if (synced.config.workspace_id) return synced.config.workspace_id;
    return synced.context.workspace.workspace_id;
}

}  // namespace

Result<ApplyResult> ensure_apply(const SyncedConfig& synced) {
    return voice::with_start_admission([&]() -> Result<ApplyResult> {
        auto applied = TRY(apply_synced_config(synced, Variant::ensure));
        return ApplyResult{.models_written = applied.models,
                           .plugins_enabled = synced.curated ? synced.curated->plugins.size() : 0,
                           .base_url = synced.config.base_url,
                           .config_path = std::move(applied.config_path),
                           .workspace_id = result_workspace(synced)};
    });
}

Result<ResyncResult> resync_apply(const SyncedConfig& synced, bool token_changed) {
    return voice::with_start_admission([&]() -> Result<ResyncResult> {
        auto applied = TRY(apply_synced_config(synced, Variant::resync));
        return ResyncResult{.ok = true,
                            .base_url = synced.config.base_url,
                            .config_path = std::move(applied.config_path),
                            .models = applied.models,
                            .workspace_id = result_workspace(synced),
                            .token_changed = token_changed};
    });
}

}  // namespace quarn::codex_config
