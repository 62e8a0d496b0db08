// marketplace_kit.hpp — a signed-in account whose admin server serves a curated manifest, a Codex home
// and the app's resource folder, for handing the curated marketplace to Codex's command line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "../sync/sync_kit.hpp"
#include "codex_config/curated_source.hpp"
#include "shell/app_roots.hpp"
#include "platform/base/json.hpp"

namespace quarn::testkit {

inline constexpr const char* marketplace_path = "/api/v1/me/marketplace";

// A manifest "quarn-curated" whose plugins come from folders beside it; Codex lists a plugin only
// with a source.
inline std::string curated_manifest(const std::vector<std::string>& plugins) {
    json::Map entries = json::Map::array();
    for (const auto& name : plugins)
        entries.push_back({{"name", name}, {"source", {{"source", "local"}, {"path", "./plugins/" + name}}}});
    return json::dump(json::Map{{"name", "quarn-curated"}, {"plugins", entries}});
}

// The manifest with a plugin folder each, as a marketplace folder on disk.
inline void write_marketplace_folder(const std::filesystem::path& root, const std::vector<std::string>& plugins) {
    for (const auto& name : plugins)
        write_file(root / "plugins" / name / ".codex-plugin/plugin.json",
                   json::dump(json::Map{{"name", name}, {"version", "1.0.0"}, {"description", "Docs"}}));
    write_file(root / ".agents/plugins/marketplace.json", curated_manifest(plugins));
}

// No Codex app bundle, so the command line is whatever `which codex` finds; the resource folder of a
// development run lives under the temporary root.
struct MarketplaceWorld : SyncWorld {
    TempDir apps;
    std::filesystem::path checkout = home.root() / "checkout";
    std::filesystem::path resource = checkout / "marketplace/quarn-curated";
    std::filesystem::path earlier_source = home.root() / "earlier";

    MarketplaceWorld() {
        shell::set_app_roots({.applications = apps.path()});
        home.env().set(codex_config::source_dir_variable, (checkout / "app").string());
        admin.on("GET", marketplace_path, Reply::json(curated_manifest({"docs", "notes"})));
        auto locked = codex_config::QUARN_CURATED_SOURCE.lock();
        *locked.guard = earlier_source;
    }
    ~MarketplaceWorld() { shell::set_app_roots({}); }

    AppHandle app() const { return host; }
    std::filesystem::path snapshots() const { return home.codex_home() / ".tmp/quarn-curated-snapshots"; }
    std::vector<std::filesystem::path> snapshot_folders() const {
        std::vector<std::filesystem::path> folders;
        std::error_code error;
        for (std::filesystem::directory_iterator it(snapshots(), error), end; !error && it != end; it.increment(error))
            folders.push_back(it->path());
        return folders;
    }
    // The activity records of one type, oldest first.
    std::vector<json::Map> records(std::string_view type) const {
        std::vector<json::Map> found;
        for (const auto& line : activity_lines()) {
            auto record = json::parse(line).value();
            if (record["type"] == type) found.push_back(std::move(record));
        }
        return found;
    }
};

}  // namespace quarn::testkit
