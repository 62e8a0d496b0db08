#include "codex_config/curated_source.hpp"

#include <algorithm>
#include <system_error>

#include "codex_config/text_file.hpp"
#include "platform/base/env.hpp"
#include "platform/base/json.hpp"
#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"
#include "shell/autostart.hpp"

namespace quarn::codex_config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view marketplace_folder = "marketplace/quarn-curated";

std::optional<fs::path> existing(const fs::path& path) {
    std::error_code error;
    if (fs::exists(path, error)) return path;
    return std::nullopt;
}

void store_source(std::optional<fs::path> folder) {
    auto locked = QUARN_CURATED_SOURCE.lock();
    *locked.guard = std::move(folder);
}

}  // namespace

std::optional<CuratedPlugins> discover_curated_plugins() {
    auto home = shell::codex_home();
    if (!home) return std::nullopt;
    fs::path root = *home / ".tmp" / "plugins";
    auto text = read_text_file(root / ".agents" / "plugins" / "marketplace.json");
    if (!text) return std::nullopt;
    auto manifest = json::parse(*text);
    if (!manifest || !manifest->is_object()) return std::nullopt;
    auto name = manifest->find("name");
    if (name == manifest->end() || !name->is_string()) return std::nullopt;

    std::vector<std::string> plugins;
    std::error_code error;
    for (fs::directory_iterator it(root / "plugins", error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!fs::exists(fs::symlink_status(it->path() / ".codex-plugin" / "plugin.json", ignored))) continue;
        std::string entry = it->path().filename().string();
        if (!utf8::is_valid(entry)) continue;
        plugins.push_back(std::move(entry));
    }
    if (plugins.empty()) return std::nullopt;
    std::stable_sort(plugins.begin(), plugins.end());
    return CuratedPlugins{.name = name->get<std::string>(), .path = root, .plugins = std::move(plugins)};
}

std::optional<fs::path> quarn_marketplace_source(const std::optional<fs::path>& resources) {
    if (resources)
        if (auto folder = existing(*resources / marketplace_folder)) return folder;
    if (auto source = env::text(source_dir_variable))
        if (auto folder = existing(fs::path(*source).parent_path() / marketplace_folder)) return folder;
    return std::nullopt;
}

std::optional<fs::path> quarn_marketplace_source(const AppHandle&) {
    std::optional<fs::path> resources;
    if (auto executable = shell::current_executable(); executable && executable->has_parent_path())
        resources = executable->parent_path();
    return quarn_marketplace_source(resources);
}

void init_quarn_curated_source(const AppHandle& app) {
    if (auto folder = quarn_marketplace_source(app)) store_source(std::move(folder));
}

void activate_curated_snapshot(const plugin_integrity::CuratedSnapshot& snapshot) {
    store_source(snapshot.root);
}

std::optional<fs::path> quarn_curated_source() {
    auto locked = QUARN_CURATED_SOURCE.lock();
    return *locked.guard;
}

}  // namespace quarn::codex_config
