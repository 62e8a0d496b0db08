#include "codex_config/disabled_plugins.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "codex_config/text_file.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/json.hpp"
#include "platform/paths.hpp"
#include "platform/unique_fd.hpp"

namespace quarn::codex_config {

std::vector<std::string> read_disabled_plugins() {
    auto home = shell::codex_home();
    if (!home) return {};
    auto text = read_text_file(*home / disabled_plugins_file);
    if (!text) return {};
    auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_array()) return {};
    std::vector<std::string> ids;
    for (const auto& entry : *parsed) {
        if (!entry.is_string()) return {};
        ids.push_back(entry.get<std::string>());
    }
    return ids;
}

std::vector<std::string> switch_disabled_list(std::vector<std::string> list, std::string_view plugin, bool enabled) {
    if (enabled) {
        std::erase(list, plugin);
    } else if (std::ranges::find(list, plugin) == list.end()) {
        list.emplace_back(plugin);
    }
    return list;
}

std::string disabled_plugins_text(const std::vector<std::string>& list) {
    return json::dump_pretty(json::Map(list), 2);
}

Result<void> write_disabled_plugins(const std::vector<std::string>& list) {
    auto home = shell::codex_home();
    if (!home) return fail("无法解析 HOME");
    std::error_code ec;
    std::filesystem::create_directories(*home, ec);
    if (ec) return fail(io_error_text(ec));
    std::filesystem::path path = *home / disabled_plugins_file;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return fail(io_error_text(std::error_code(errno, std::generic_category())));
    if (int code = write_all(fd.get(), disabled_plugins_text(list)); code != 0)
        return fail(io_error_text(std::error_code(code, std::generic_category())));
    return {};
}

}  // namespace quarn::codex_config
