#include "codex_config/render/auth_stub.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "build_settings.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/render/config_file.hpp"
#include "codex_config/render/give_back_record.hpp"
#include "codex_config/text_file.hpp"
#include "platform/base/json.hpp"

namespace quarn::codex_config {
namespace {

std::string system_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// Whether auth.json is already a stub of ours, told by its size and bytes alone: a login is never parsed.
bool holds_our_stub(const std::filesystem::path& path, const struct stat& info) {
    std::string stub = auth_stub_text();
    if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) != stub.size()) return false;
    return read_text_file(path) == stub;
}

// Before the stub replaces a file of the user's (their own auth.json, or a login Codex made while the
// app had it), that file is renamed aside unread, 0600, and the record says so; the give-back renames it
// back. Once a file waits aside, later stubs replace what stands in its place, as while managed.
Result<void> move_users_auth_aside(const std::filesystem::path& home) {
    // A record that cannot be read is never written over: it may say where the user's login waits.
    GiveBackRecord record = TRY(read_give_back_record(home)).value_or(GiveBackRecord{});
    const bool was_taken = record.auth_taken;
    if (was_taken && record.auth_moved) return {};
    std::filesystem::path auth = home / "auth.json";
    std::filesystem::path aside = home / auth_aside_name;
    struct stat info {};
    const bool users = ::lstat(auth.c_str(), &info) == 0 && !holds_our_stub(auth, info);
    if (was_taken && !users) return {};
    record.auth_taken = true;
    record.auth_moved = users;
    record.auth_mode = users ? info.st_mode & 07777 : 0600;
    TRY(write_give_back_record(home, record));
    if (!users) return {};
    if (::renameat2(AT_FDCWD, auth.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) {
        int code = errno;
        record.auth_taken = was_taken;
        record.auth_moved = false;
        (void)write_give_back_record(home, record);
        if (code == EEXIST) return fail(std::string(auth_aside_name) + " 已存在，已拒绝覆盖");
        return fail(system_text(code));
    }
    if (S_ISREG(info.st_mode)) ::chmod(aside.c_str(), 0600);
    return {};
}

}  // namespace

std::string auth_stub_text() {
    json::Map stub = json::Map::object();
    stub["OPENAI_API_KEY"] = std::string(build_settings::managed_key_placeholder);
    stub["last_refresh"] = nullptr;
    stub["tokens"] = nullptr;
    return json::dump_pretty(stub);
}

Result<void> write_auth_stub() {
    auto path = auth_json_path();
    if (!path) return fail("无法解析 HOME");
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return fail(io_error_text(error));
    TRY(move_users_auth_aside(path->parent_path()));
    return replace_via_sibling(*path, auth_stub_text());
}

bool is_auth_stub(std::string_view auth_json_text) {
    auto parsed = json::parse(auth_json_text);
    if (!parsed || !parsed->is_object()) return false;
    auto key = parsed->find("OPENAI_API_KEY");
    auto tokens = parsed->find("tokens");
    return key != parsed->end() && key->is_string() && tokens != parsed->end() && tokens->is_null();
}

}  // namespace quarn::codex_config
