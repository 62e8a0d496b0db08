// curated_source.hpp — the two curated marketplaces the configuration writer names: Codex's own local
// one in the Codex home, and the organisation's "quarn-curated", whose folder is kept here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "codex_config/curated_snapshot.hpp"
#include "platform/host.hpp"
#include "platform/poisonable_mutex.hpp"

namespace quarn::codex_config {

// Points a development run at the app's source folder.
inline constexpr const char* source_dir_variable = "QUARN_SOURCE_DIR";

// Codex's local marketplace under <codex home>/.tmp/plugins.
struct CuratedPlugins {
    std::string name{};
    std::filesystem::path path{};
    std::vector<std::string> plugins{};  // byte order, never empty
};

// The quarn-curated folder the configuration writer registers. Absent until set; never cleared.
inline PoisonableMutex<std::optional<std::filesystem::path>> QUARN_CURATED_SOURCE;

// None when there is no Codex home, the manifest or its string `name` is missing, or no plugin folder
// holds .codex-plugin/plugin.json.
std::optional<CuratedPlugins> discover_curated_plugins();

// marketplace/quarn-curated among `resources`, else beside the source folder of a development run.
std::optional<std::filesystem::path> quarn_marketplace_source(const std::optional<std::filesystem::path>& resources);
// The app's resources are the folder of its executable.
std::optional<std::filesystem::path> quarn_marketplace_source(const AppHandle& app);

void init_quarn_curated_source(const AppHandle& app);
void activate_curated_snapshot(const plugin_integrity::CuratedSnapshot& snapshot);

// The current value; a poisoned lock still gives it.
std::optional<std::filesystem::path> quarn_curated_source();

}  // namespace quarn::codex_config
