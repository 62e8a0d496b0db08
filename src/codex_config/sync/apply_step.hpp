// apply_step.hpp — the one write step of the ensure and resync flows: model catalog, config.toml and
// the auth.json stub, with the duties that go with a configuration write.
// It runs under voice::START_ADMISSION and, from its selection test on, WORKSPACE_SELECTION, and
// refuses before its first write when the session, the workspace or the local intent moved since the
// context was captured. A later failing write leaves the files already replaced in their new state.
#pragma once

#include <optional>
#include <string>

#include "account/me_config.hpp"
#include "account/policy.hpp"
#include "codex_config/curated_source.hpp"
#include "codex_config/sync/apply_result.hpp"
#include "codex_config/sync/config_sync_context.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view no_models_returned = "/me/config 未返回任何模型";

// What a flow fetched for its captured context.
struct SyncedConfig {
    ConfigSyncContext context{};
    account::MeConfig config{};
    account::PolicyEnforce policy{};
    std::optional<CuratedPlugins> curated{};
    std::optional<std::string> manifest{};  // the remote curated marketplace's body
};

// The ensure variant: prints its progress and applies the policy's auto-update pause.
[[nodiscard]] Result<ApplyResult> ensure_apply(const SyncedConfig& synced);

// The resync variant: quiet, leaves Codex's auto-update alone, carries `token_changed` through.
[[nodiscard]] Result<ResyncResult> resync_apply(const SyncedConfig& synced, bool token_changed);

}  // namespace quarn::codex_config
