#include "history/sessions/rollout_files.hpp"

#include <sys/stat.h>

#include <set>
#include <system_error>
#include <utility>

#include "platform/base/utf8.hpp"

namespace quarn::history {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

void walk(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found, std::set<FolderId>& entered) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    if (!entered.insert({info.st_dev, info.st_ino}).second) return;

    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return;
    for (std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) return;
        const std::filesystem::path& path = it->path();
        std::error_code kind_error;
        if (std::filesystem::is_directory(path, kind_error)) {
            walk(path, found, entered);
        } else if (!kind_error && is_rollout_file_name(path)) {
            found.push_back(path);
        }
    }
}

}  // namespace

bool is_rollout_file_name(const std::filesystem::path& path) {
    const std::string& whole = path.native();
    std::size_t slash = whole.rfind('/');
    std::string_view name = std::string_view(whole).substr(slash == std::string::npos ? 0 : slash + 1);
    std::size_t dot = name.rfind('.');
    // A name that is only an extension (".jsonl") has none.
    if (dot == std::string_view::npos || dot == 0) return false;
    return name.substr(dot + 1) == "jsonl" && name.starts_with("rollout-") && utf8::is_valid(name);
}

void collect_rollouts(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found) {
    std::set<FolderId> entered;
    walk(folder, found, entered);
}

}  // namespace quarn::history
