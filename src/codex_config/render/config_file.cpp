#include "codex_config/render/config_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "codex_config/file_replace.hpp"
#include "codex_config/linked_replace.hpp"
#include "codex_config/text_file.hpp"
#include "platform/base/utf8.hpp"
#include "platform/unique_fd.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view not_utf8 = " 不是有效的 UTF-8 文本，已拒绝写入（保留原文件）";

std::string errno_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

}  // namespace

Result<std::string> read_config_toml(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::string();
        return fail(errno_text(errno));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(errno_text(errno));
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (!utf8::is_valid(text)) return fail(path.filename().string() + std::string(not_utf8));
    return text;
}

std::optional<std::string> read_existing_text(const std::filesystem::path& path) {
    return read_text_file(path);
}

Result<void> replace_via_sibling(const std::filesystem::path& path, std::string_view text, mode_t mode) {
    // A file a dotfile manager keeps as a link stays one: its target gets the new text.
    auto target = TRY(link_target(path));
    auto replaced = replace_through_sibling(target, text, mode);
    if (replaced) return {};
    std::string system_text = errno_text(replaced.error().code);
    if (replaced.error().at_rename) return fail("替换 " + path.filename().string() + " 失败: " + system_text);
    return fail(system_text);
}

}  // namespace quarn::codex_config
