#include "codex_config/curated_snapshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "codex_config/text_file.hpp"
#include "commands/activity_log.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/json.hpp"
#include "platform/paths.hpp"

namespace quarn::plugin_integrity {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_plugin_name = 128;

bool valid_plugin_name(std::string_view name) {
    if (name.empty() || name.size() > max_plugin_name) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                  c == '_';
        if (!ok) return false;
    }
    return true;
}

Result<std::set<std::string>> checked_plugin_names(std::string_view manifest) {
    auto parsed = json::parse(manifest);
    if (!parsed) return fail("marketplace JSON 无效: " + parsed.error());
    const json::Map& root = *parsed;
    if (!root.is_object()) return fail("marketplace 必须是 JSON object");
    auto name = root.find("name");
    if (name == root.end() || !name->is_string() || name->get<std::string>() != curated_marketplace_name)
        return fail("marketplace name 必须是 " + std::string(curated_marketplace_name));
    auto plugins = root.find("plugins");
    if (plugins == root.end() || !plugins->is_array()) return fail("marketplace plugins 必须是数组");
    std::set<std::string> names;
    for (const auto& plugin : *plugins) {
        auto plugin_name = plugin.is_object() ? plugin.find("name") : plugin.end();
        if (!plugin.is_object() || plugin_name == plugin.end() || !plugin_name->is_string())
            return fail("marketplace plugin 缺少 name");
        std::string text = plugin_name->get<std::string>();
        if (!valid_plugin_name(text)) return fail("marketplace plugin name 无效: " + text);
        if (!names.insert(text).second) return fail("marketplace plugin name 重复: " + text);
    }
    return names;
}

fs::path manifest_path(const fs::path& root) {
    return root / ".agents" / "plugins" / "marketplace.json";
}

std::string errno_text(int code) {
    return codex_config::io_error_text(std::error_code(code, std::generic_category()));
}

Result<std::string> read_stored(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno_text(errno));
    ::close(fd);
    auto text = codex_config::read_text_file(path);
    if (!text) return fail(errno_text(EIO));
    return *text;
}

Result<void> write_bytes(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno_text(errno));
    int code = write_all(fd, bytes);
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code != 0) return fail(errno_text(code));
    return {};
}

}  // namespace

std::string fnv1a64_hex(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = digits[hash & 0xf];
    return text;
}

Result<CuratedSnapshot> materialize_curated_snapshot(const fs::path& codex_home, std::string_view manifest) {
    std::set<std::string> names = TRY(checked_plugin_names(manifest));
    std::string folder = fnv1a64_hex(manifest) + "-" + std::to_string(manifest.size());
    fs::path snapshots = codex_home / ".tmp" / "quarn-curated-snapshots";
    CuratedSnapshot snapshot{.root = snapshots / folder, .plugins = std::move(names)};
    fs::path target = manifest_path(snapshot.root);

    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) {
        if (TRY(read_stored(target)) == manifest) return snapshot;
        return fail("curated snapshot digest collision");
    }
    fs::create_directories(snapshots, error);
    if (error) return fail(codex_config::io_error_text(error));

    std::uint64_t sequence = TEMP_SEQUENCE.fetch_add(1);
    fs::path staging =
        snapshots / ("." + folder + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(sequence));
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    auto give_up = [&](std::string text) -> Result<CuratedSnapshot> {
        fs::remove_all(staging, ignored);
        return fail(std::move(text));
    };
    fs::create_directories(manifest_path(staging).parent_path(), error);
    if (error) return give_up(codex_config::io_error_text(error));
    if (auto written = write_bytes(manifest_path(staging), manifest); !written) return give_up(written.error());

    fs::rename(staging, snapshot.root, error);
    if (!error) return snapshot;
    std::string rename_text = codex_config::io_error_text(error);
    fs::remove_all(staging, ignored);
    if (!fs::exists(fs::symlink_status(target, ignored))) return fail("curated snapshot 原子落盘失败: " + rename_text);
    // Another writer published the same folder first; it is ours if it holds the same bytes.
    if (TRY(read_stored(target)) == manifest) return snapshot;
    return fail("curated snapshot 并发写入冲突: " + rename_text);
}

}  // namespace quarn::plugin_integrity

namespace quarn::codex_config {
namespace {

void record_rejected(std::string error) {
    shell::record_activity("catalog.plugin.readback", "Quarn curated catalog refresh rejected", "failed",
                           json::Map{{"marketplace", std::string(plugin_integrity::curated_marketplace_name)}},
                           std::move(error));
}

}  // namespace

std::optional<plugin_integrity::CuratedSnapshot> materialize_curated_snapshot(std::string_view manifest) {
    auto home = shell::codex_home();
    if (!home) {
        record_rejected("无法解析 CODEX_HOME");
        return std::nullopt;
    }
    auto snapshot = plugin_integrity::materialize_curated_snapshot(*home, manifest);
    if (!snapshot) {
        record_rejected(snapshot.error());
        return std::nullopt;
    }
    return std::move(*snapshot);
}

}  // namespace quarn::codex_config
