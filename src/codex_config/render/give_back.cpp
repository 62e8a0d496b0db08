#include "codex_config/render/give_back.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "codex_config/config_text.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/render/auth_stub.hpp"
#include "codex_config/render/config_file.hpp"
#include "codex_config/render/give_back_record.hpp"
#include "commands/activity_log.hpp"
#include "platform/base/json.hpp"
#include "platform/paths.hpp"
#include "voice/process_slot.hpp"
#include "voice/start_admission.hpp"
#include "voice/voice_block.hpp"

namespace quarn::codex_config {
namespace {

namespace fs = std::filesystem;

std::string system_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

bool exists_or_link(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Codex or the user changed config.toml where the app had changed it too: their text stays, the
// original is kept beside it, and the activity log says where.
// A failure to keep it fails the give-back, so the record (its only other copy) stays.
Result<void> keep_original_beside(const fs::path& home, const std::optional<std::string>& original) {
    fs::path aside = home / config_aside_name;
    TRY(replace_via_sibling(aside, original.value_or("")));
    std::fprintf(stderr, "[quarn] give-back: config.toml changed meanwhile; original kept as %s\n",
                 aside.c_str());
    json::Map payload = json::Map::object();
    payload["path"] = aside.string();
    shell::record_activity("config.give_back", "config.toml 已交还；与期间的改动重叠，原文件另存为 " +
                                                   std::string(config_aside_name),
                           "ok", std::move(payload));
    return {};
}

// true when the stub was removed.
Result<bool> give_back_auth(const fs::path& home, GiveBackRecord& record) {
    fs::path auth = home / "auth.json";
    fs::path aside = home / auth_aside_name;
    auto current = read_existing_text(auth);
    bool stub = current && is_auth_stub(*current);
    if (current && !stub) {
        // Codex was signed in again meanwhile: that login stays, the user's earlier file waits beside it.
        if (record.auth_moved)
            std::fprintf(stderr, "[quarn] give-back: auth.json is a new login; the earlier one stays as %s\n",
                         aside.c_str());
        record.auth_taken = false;
        return false;
    }
    std::error_code error;
    if (stub && !fs::remove(auth, error) && error) return fail(error.message());
    if (record.auth_moved) {
        // An aside file the user removed meanwhile leaves nothing to put back.
        if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, auth.c_str(), RENAME_NOREPLACE) != 0 && errno != ENOENT)
            return fail(system_text(errno));
        struct stat info {};
        if (::lstat(auth.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::chmod(auth.c_str(), record.auth_mode);
    }
    record.auth_taken = record.auth_moved = false;
    return stub;
}

// true when config.toml changed.
Result<bool> give_back_config(const fs::path& home, const GiveBackRecord& record) {
    fs::path path = home / "config.toml";
    bool existed = exists_or_link(path);
    std::string current = TRY(read_config_toml(path));
    GivenBack back = given_back_config(record, current);
    if (back.conflict) TRY(keep_original_beside(home, record.original));
    if (!back.text) {
        if (!existed) return false;
        std::error_code error;
        if (!fs::remove(path, error) && error) return fail(error.message());
        return true;
    }
    if (existed && *back.text == current) return false;
    mode_t mode = record.original && *back.text == *record.original ? record.original_mode : mode_t{0600};
    TRY(replace_via_sibling(path, *back.text, mode));
    return true;
}

// Without a record: a file an older version took over loses its managed parts; any other is the user's.
Result<bool> give_back_unrecorded_config(const fs::path& home) {
    fs::path path = home / "config.toml";
    auto text = read_existing_text(path);
    if (!text) return false;
    if (user_config_part(*text) == join_lines(split_lines(*text))) return false;
    std::string kept = native_config_text(*text);
    if (kept == *text) return false;
    TRY(replace_via_sibling(path, kept));
    return true;
}

Result<bool> remove_unrecorded_stub(const fs::path& home) {
    fs::path path = home / "auth.json";
    auto text = read_existing_text(path);
    if (!text || !is_auth_stub(*text)) return false;
    std::error_code error;
    if (!fs::remove(path, error) && error) return fail(error.message());
    return true;
}

}  // namespace

Result<void> stop_voice_for_give_back() {
    voice::START_EPOCH.fetch_add(1);
    TRY(voice::stop_after_cancel());
    if (auto config = codex_config_path()) TRY(voice::remove_config(*config));
    return {};
}

std::string native_config_text(std::string_view text) {
    return std::string(trimmed_start(strip_managed(text)));
}

Result<GiveBackOutcome> give_back_codex_files() {
    GiveBackOutcome outcome;
    auto home = shell::codex_home();
    if (!home) return outcome;
    auto stored = read_give_back_record(*home);
    if (!stored || !*stored) {
        // A record that cannot be read is left for the user; the files get the older give-back.
        outcome.stub_removed = TRY(remove_unrecorded_stub(*home));
        outcome.config_changed = TRY(give_back_unrecorded_config(*home));
        return outcome;
    }
    GiveBackRecord record = **stored;
    if (record.auth_taken) {
        auto removed = give_back_auth(*home, record);
        if (!removed) {
            (void)write_give_back_record(*home, record);
            return fail(removed.error());
        }
        outcome.stub_removed = *removed;
    } else {
        outcome.stub_removed = TRY(remove_unrecorded_stub(*home));
    }
    if (record.config_taken) {
        auto changed = give_back_config(*home, record);
        if (!changed) {
            (void)write_give_back_record(*home, record);
            return fail(changed.error());
        }
        outcome.config_changed = *changed;
    }
    remove_give_back_record(*home);
    return outcome;
}

}  // namespace quarn::codex_config
