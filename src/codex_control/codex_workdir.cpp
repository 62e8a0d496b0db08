#include "codex_control/codex_workdir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/json.hpp"
#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"

namespace quarn::codex_control {
namespace {

namespace fs = std::filesystem;

std::string errno_text() {
    return std::error_code(errno, std::generic_category()).message();
}

// A folder with an entry, or one that cannot be listed, may hold the user's data.
bool may_hold_data(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    return error || it != fs::directory_iterator();
}

// Clears the link path for the new link; the error is the user's text.
Result<void> clear_link_path(const fs::path& link) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) != 0) {
        std::error_code ignored;
        fs::create_directories(link.parent_path(), ignored);
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        if (may_hold_data(link)) return fail(link.string() + " 已有内容——请先手动迁移/删除后再重定向（避免数据丢失）");
        // rmdir removes nothing but an empty folder, even if something arrived since the listing.
        if (::rmdir(link.c_str()) != 0) return fail("移除空目录失败: " + errno_text());
        return {};
    }
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(link.c_str()) != 0) return fail("移除旧 symlink 失败: " + errno_text());
        return {};
    }
    return fail("~/Documents/Codex 是文件，非预期");
}

}  // namespace

std::optional<fs::path> codex_default_workdir() {
    auto home = shell::home();
    if (!home || home->empty() || home->is_relative()) return std::nullopt;
    return *home / "Documents" / "Codex";
}

std::optional<std::string> get_codex_workdir() {
    auto link = codex_default_workdir();
    if (!link) return std::nullopt;
    std::error_code error;
    auto target = fs::read_symlink(*link, error);
    if (error) return std::nullopt;
    return utf8::repair(target.string());
}

Result<std::string> set_codex_workdir(const std::string& target) {
    auto link = codex_default_workdir();
    if (!link) return fail("无法解析 HOME");
    if (target.empty()) return fail("目录为空");
    // The link would resolve a relative text against "Documents", not where the folder was made.
    if (!fs::path(target).is_absolute()) return fail("目录必须是绝对路径: " + target);

    std::error_code error;
    fs::create_directories(target, error);
    if (error) return fail("创建目标目录失败: " + error.message());
    TRY(clear_link_path(*link));
    if (::symlink(target.c_str(), link->c_str()) != 0) return fail("创建 symlink 失败: " + errno_text());
    return "Codex 工作目录 → " + target;
}

void bind_workdir_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "get_codex_workdir",
                    [](const shell::CommandArgs&, const AppHandle&) -> Result<std::string> {
                        return json::string_text_or_null(get_codex_workdir());
                    });
    shell::bind_row(handlers, "set_codex_workdir",
                    [](const shell::CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        return json::string_text(TRY(set_codex_workdir(args.text("path"))));
                    });
}

}  // namespace quarn::codex_control
