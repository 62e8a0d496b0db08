#include "voice/voice_block.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/base/fd_io.hpp"
#include "platform/base/json.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "platform/toml_read.hpp"

namespace quarn::voice {
namespace {

constexpr std::string_view realtime_model = "gpt-live-1-codex";
// Top-level keys that the block sets; the user's own value for one of them must win, so we refuse.
constexpr std::array<std::string_view, 4> block_keys = {
    "chatgpt_base_url", "experimental_realtime_webrtc_call_base_url", "experimental_realtime_ws_base_url",
    "experimental_realtime_ws_model"};

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string block(std::string_view backend_base_url, std::string_view local_base_url) {
    std::string out;
    out.append(voice_begin_marker).append("\n");
    out.append("chatgpt_base_url = ").append(json::string_text(backend_base_url)).append("\n");
    out.append("experimental_realtime_webrtc_call_base_url = ").append(json::string_text(local_base_url)).append("\n");
    out.append("experimental_realtime_ws_base_url = ")
        .append(json::string_text(replace_all(std::string(local_base_url), "http://", "ws://")))
        .append("\n");
    out.append("experimental_realtime_ws_model = ").append(json::string_text(realtime_model)).append("\n");
    out.append(voice_end_marker).append("\n");
    return out;
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    name.replace_extension("voice-" + std::to_string(::getpid()) + ".tmp");
    return path.parent_path() / name;
}

}  // namespace

Result<std::string> strip_voice_block(std::string_view text) {
    std::string kept;
    bool inside = false;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        std::string_view bare = unicode::trim(line);
        if (bare == voice_begin_marker) {
            if (inside) return fail("voice 配置块嵌套，拒绝覆盖");
            inside = true;
        } else if (bare == voice_end_marker) {
            if (!inside) return fail("voice 配置块缺少起点，拒绝覆盖");
            inside = false;
        } else if (!inside) {
            kept.append(line);
        }
    }
    if (inside) return fail("voice 配置块未闭合，拒绝覆盖");
    return kept;
}

Result<std::string> config_text(std::string_view current, std::string_view backend_base_url,
                                std::string_view local_base_url) {
    std::string rest = TRY(strip_voice_block(current));
    auto parsed = codex_config::parse_toml(rest);
    if (!parsed) return fail("Codex config.toml 无效，拒绝覆盖");
    for (std::string_view key : block_keys)
        if (parsed->contains(key))
            return fail("Codex 已有自定义 realtime/backend 配置；请先移除冲突项再启用 quarn voice");
    std::string composed = block(backend_base_url, local_base_url) + rest;
    if (!codex_config::parse_toml(composed)) return fail("voice config 自校验失败");
    return composed;
}

Result<std::string> read_config(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found)
        return std::string();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in || in.bad() || !utf8::is_valid(bytes.view())) return fail("无法读取 Codex config.toml");
    return std::move(bytes).str();
}

Result<void> atomic_write(const std::filesystem::path& link, std::string_view text) {
    // A config.toml kept as a link (dotfile managers) stays one: the file it points at is replaced.
    std::error_code resolve_error;
    std::filesystem::path path = link;
    if (std::filesystem::is_symlink(link, resolve_error)) {
        path = std::filesystem::weakly_canonical(link, resolve_error);
        if (resolve_error) return fail("无法原子更新 voice 配置");
    }
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) return fail("无法创建 config 目录");
    }
    std::filesystem::path temporary = temporary_sibling(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail("无法创建 voice 配置临时文件");
    bool written = write_all(fd, text) == 0 && ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (written) {
        std::error_code error;
        std::filesystem::rename(temporary, path, error);
        written = !error;
    }
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return fail("无法原子更新 voice 配置");
    }
    return {};
}

Result<void> apply_config(const std::filesystem::path& path, std::string_view backend_base_url,
                          std::string_view local_base_url) {
    std::string current = TRY(read_config(path));
    std::string next = TRY(config_text(current, backend_base_url, local_base_url));
    if (next != current) TRY(atomic_write(path, next));
    return {};
}

Result<void> remove_config(const std::filesystem::path& path) {
    std::string current = TRY(read_config(path));
    std::string next = TRY(strip_voice_block(current));
    if (next != current) TRY(atomic_write(path, next));
    return {};
}

}  // namespace quarn::voice
