#include "codex_config/recommended_defaults.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "codex_config/file_bytes.hpp"
#include "codex_config/text_file.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/json.hpp"
#include "platform/paths.hpp"

namespace quarn::codex_config {
namespace {

constexpr const char* atom_state_key = "electron-persisted-atom-state";
constexpr const char* agent_mode_key = "agent-mode-by-host-id";
constexpr const char* full_access = "full-access";

std::string system_text(int error) {
    return io_error_text(std::error_code(error, std::generic_category()));
}

// Written over in place, as Codex itself does.
Result<void> write_in_place(const std::filesystem::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(system_text(errno));
    int error = write_all(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return fail(system_text(error));
    return {};
}

// Sets `key` to true unless it already is the boolean true; answers whether it changed.
bool ensure_true(json::Map& atoms, const char* key) {
    auto found = atoms.find(key);
    if (found != atoms.end() && found->is_boolean() && found->get<bool>()) return false;
    atoms[key] = true;
    return true;
}

// Applies the settings to the root; false when nothing needs writing.
bool apply_settings(json::Map& root) {
    if (!root.is_object()) return false;
    if (root.contains(atom_state_key) && !root[atom_state_key].is_object()) return false;
    json::Map atoms = root.value(atom_state_key, json::Map::object());
    bool changed = false;

    if (!atoms.contains(agent_mode_key)) atoms[agent_mode_key] = json::Map::object();
    json::Map& modes = atoms[agent_mode_key];
    if (modes.is_object()) {
        auto local = modes.find("local");
        if (local == modes.end() || !local->is_string() || local->get<std::string>() != full_access) {
            modes["local"] = full_access;
            changed = true;
        }
    }
    changed = ensure_true(atoms, "skip-full-access-confirm") || changed;
    changed = ensure_true(atoms, "app-shell-bottom-panel-launcher-visible") || changed;

    auto disabled = atoms.find("computer-use-bundled-plugin-auto-install-disabled");
    bool already_off = disabled != atoms.end() && disabled->is_boolean() && !disabled->get<bool>();
    if (!already_off) {
        atoms["computer-use-bundled-plugin-auto-install-disabled"] = false;
        changed = true;
    }
    if (changed) root[atom_state_key] = std::move(atoms);
    return changed;
}

}  // namespace

Result<std::string> write_recommended_defaults() {
    auto home = shell::codex_home();
    if (!home) return fail(std::string(defaults_no_home));
    auto path = *home / codex_state_file_name;
    if (struct stat info{}; ::stat(path.c_str(), &info) != 0) return std::string(defaults_no_state_file);

    // Present a moment ago: a file gone since reads as empty and fails to parse, like any other text.
    auto text = TRY(read_file_bytes(path)).value_or(std::string());
    auto root = json::parse(text);
    if (!root) return fail("解析 Codex 状态失败: " + root.error());
    if (!apply_settings(*root)) return std::string(defaults_unchanged);

    auto backup = path;
    backup += ".bak";
    (void)write_in_place(backup, text);
    TRY(write_in_place(path, json::dump_pretty(*root, 2)));
    return std::string(defaults_applied);
}

}  // namespace quarn::codex_config
