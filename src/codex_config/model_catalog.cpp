#include "codex_config/model_catalog.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <atomic>
#include <system_error>
#include <unordered_set>

#include "codex_config/text_file.hpp"
#include "platform/base/fd_io.hpp"
#include "shell/paths.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view no_home = "无法解析 HOME";
constexpr std::string_view no_default = "模型列表为空";

std::atomic<unsigned> temp_counter{0};

std::string system_text(int error) {
    return io_error_text(std::error_code(error, std::generic_category()));
}

// Writes the bytes to a fresh sibling and renames it over the target, removing the sibling on failure.
Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = target;
        temp += "." + std::to_string(::getpid()) + "." + std::to_string(temp_counter.fetch_add(1)) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) return fail(system_text(errno));
    }
    if (int error = write_all(fd, bytes); error != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(system_text(error));
    }
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return fail(system_text(error));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return fail(system_text(error));
    }
    return {};
}

}  // namespace

std::string catalog_text(const std::vector<std::string>& ids, const LevelMap& levels) {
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
    if (ids.empty()) return fail(std::string(empty_model_list));
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return fail(io_error_text(error));
    if (!select_default_model(ids)) return fail(std::string(no_default));
    TRY(replace_file(target, catalog_text(ids, levels)));
    return CatalogWritten{std::move(ids), std::move(target)};
}

}  // namespace quarn::codex_config
