/*
 * Turns a list of model ids into the catalog's JSON and stores it in the Codex home. write_catalog
 * normalises the ids first, then has catalog_text render them and replace_file put the bytes in
 * place. Its early returns all come before the replacement, so a refused list or a folder that
 * cannot be created leaves the stored catalog alone.
 */
#include "codex_config/model_catalog.hpp"

#include <sys/stat.h>

#include <system_error>
#include <unordered_set>

#include "codex_config/file_replace.hpp"
#include "codex_config/text_file.hpp"
#include "platform/paths.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view no_home = "无法解析 HOME";
constexpr std::string_view no_default = "模型列表为空";

constexpr mode_t new_catalog_mode = 0644;

std::string system_text(int error) {
    return io_error_text(std::error_code(error, std::generic_category()));
}

// Synced before and after its rename like config.toml, which points at it: after a crash Codex finds
// the old catalog or the new one, never an empty file.
Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes) {
    // An existing catalog keeps its own permission bits, for example 0600 stays 0600; only a file
    // that stat cannot find gets the default mode.
    mode_t mode = new_catalog_mode;
    if (struct stat existing{}; ::stat(target.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
    auto replaced = replace_through_sibling(target, bytes, mode);
    if (!replaced) return fail(system_text(replaced.error().code));
    return {};
}

}  // namespace

std::string catalog_text(const std::vector<std::string>& ids, const LevelMap& levels) {
    // The default is picked from the same ids that are rendered, so it names one of the entries.
    std::optional<std::string> default_model = select_default_model(ids);
    json::Map models = json::Map::array();
    for (json::Map& entry : catalog_model_entries(ids, default_model.value_or(""), levels))
        models.push_back(std::move(entry));
    json::Map catalog = json::Map::object();
    catalog["models"] = std::move(models);
    return json::dump_pretty(catalog, 2);
}

Result<CatalogWritten> write_catalog(const std::vector<std::string>& models, const LevelMap& levels) {
    std::optional<std::filesystem::path> home = shell::codex_home();
    if (!home) return fail(std::string(no_home));
    std::filesystem::path target = *home / catalog_file_name;
    std::unordered_set<std::string> seen;
    std::vector<std::string> ids = catalog_model_ids(models, seen);
    // Checked before the folder is created, so an empty list changes nothing on disk.
    if (ids.empty()) return fail(std::string(empty_model_list));
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return fail(io_error_text(error));
    if (!select_default_model(ids)) return fail(std::string(no_default));
    TRY(replace_file(target, catalog_text(ids, levels)));
    return CatalogWritten{std::move(ids), std::move(target)};
}

}  // namespace quarn::codex_config
