#include "history/sessions/rollout_files.hpp"

#include <sys/stat.h>

#include <set>
#include <system_error>
#include <utility>

#include "history/sessions/share_out.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::history {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

using NameTest = bool (*)(const std::filesystem::path&);

// Calls `found` with each wanted file (links followed). The listing's own file types decide, so only a
// link, or an entry the listing gives no type, costs a stat(2) here; one that cannot be asked is skipped.
template <typename Found>
void walk(const std::filesystem::path& folder, Found& found, std::set<FolderId>& entered, NameTest wanted) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    if (!entered.insert({info.st_dev, info.st_ino}).second) return;

    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return;
    for (std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) return;
        const std::filesystem::path& path = it->path();
        std::error_code type_error;
        bool is_folder = it->is_directory(type_error);
        if (type_error) continue;
        if (is_folder)
            walk(path, found, entered, wanted);
        else if (wanted(path))
            found(path);
    }
}

void walk_paths(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found, NameTest wanted) {
    std::set<FolderId> entered;
    auto add = [&](const std::filesystem::path& path) { found.push_back(path); };
    walk(folder, add, entered, wanted);
}

std::string_view file_name(const std::filesystem::path& path) {
    const std::string& whole = path.native();
    std::size_t slash = whole.rfind('/');
    return std::string_view(whole).substr(slash == std::string::npos ? 0 : slash + 1);
}

bool has_jsonl_extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // A name that is only an extension (".jsonl") has none.
    if (dot == std::string_view::npos || dot == 0) return false;
    return name.substr(dot + 1) == "jsonl";
}

}  // namespace

bool is_rollout_file_name(const std::filesystem::path& path) {
    std::string_view name = file_name(path);
    return has_jsonl_extension(name) && name.starts_with("rollout-") && utf8::is_valid(name);
}

bool is_jsonl_file_name(const std::filesystem::path& path) {
    return has_jsonl_extension(file_name(path));
}

void collect_rollouts(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found) {
    walk_paths(folder, found, is_rollout_file_name);
}

void collect_rollout_files(const std::filesystem::path& folder, std::vector<FoundFile>& found) {
    std::set<FolderId> entered;
    std::size_t first = found.size();
    auto add = [&](const std::filesystem::path& path) { found.push_back({path, {}}); };
    walk(folder, add, entered, is_rollout_file_name);

    // The files are stamped after the walk, several at a time; one gone meanwhile is left out.
    std::vector<char> gone(found.size(), 0);
    share_out(found.size() - first, [&](std::size_t k) {
        struct stat info {};
        FoundFile& file = found[first + k];
        if (::stat(file.path.c_str(), &info) == 0)
            file.stamp = FileStamp::of(info);
        else
            gone[first + k] = 1;
    });
    std::size_t kept = first;
    for (std::size_t i = first; i < found.size(); ++i)
        if (!gone[i]) {
            if (kept != i) found[kept] = std::move(found[i]);
            ++kept;
        }
    found.resize(kept);
}

void collect_jsonl_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found) {
    walk_paths(folder, found, is_jsonl_file_name);
}

}  // namespace quarn::history
