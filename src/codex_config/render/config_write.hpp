// config_write.hpp — the one writer of the app's managed content in Codex's config.toml.
// Renders the whole new file from the old one, checks that it parses, keeps what the give-back needs,
// and replaces it through a fresh sibling and a rename (at the end of its link), so a reader sees the
// old file or the new one, never a part.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "account/me_config.hpp"
#include "account/policy.hpp"
#include "account/workspace_selection.hpp"
#include "codex_config/curated_source.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

// The path of config.toml. A snapshot makes the write wait for, and hold, the selection lock while the
// selection still equals it. After the rename the voice block is put back (or removed) and the
// automation skill rewritten; a failure of the voice step is returned with the new file in place.
[[nodiscard]] Result<std::filesystem::path> write_codex_config(
    const account::MeConfig& config, std::string_view default_model, const std::filesystem::path& catalog_path,
    const std::optional<CuratedPlugins>& local_marketplace, const account::PolicyEnforce& policy,
    const std::optional<account::WorkspaceSelection>& selection);

}  // namespace quarn::codex_config
