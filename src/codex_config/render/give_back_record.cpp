#include "codex_config/render/give_back_record.hpp"

#include <sys/stat.h>

#include <system_error>

#include "codex_config/config_text.hpp"
#include "codex_config/file_bytes.hpp"
#include "codex_config/file_replace.hpp"
#include "codex_config/line_merge.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/render/config_file.hpp"
#include "platform/base/json.hpp"
#include "voice/voice_block.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view unreadable_record = "quarn 交还记录已损坏: ";

std::string without_voice_block(std::string_view text) {
    auto stripped = voice::strip_voice_block(text);
    return stripped ? std::move(*stripped) : std::string(text);
}

constexpr mode_t record_mode = 0600;

Result<std::optional<GiveBackRecord>> parse_record(const std::optional<std::string>& bytes) {
    if (!bytes) return std::optional<GiveBackRecord>();
    auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_object()) return fail(std::string(unreadable_record) + "JSON");
    try {
        GiveBackRecord record;
        record.config_taken = parsed->value("config_taken", false);
        if (auto original = parsed->find("original"); original != parsed->end() && original->is_string())
            record.original = original->get<std::string>();
        record.original_mode = static_cast<mode_t>(parsed->value("original_mode", 0600u) & 07777u);
        record.managed_user_text = parsed->value("managed_user_text", std::string());
        record.auth_taken = parsed->value("auth_taken", false);
        record.auth_moved = parsed->value("auth_moved", false);
        record.auth_mode = static_cast<mode_t>(parsed->value("auth_mode", 0600u) & 07777u);
        return std::optional<GiveBackRecord>(std::move(record));
    } catch (const std::exception& e) {
        return fail(std::string(unreadable_record) + e.what());
    }
}

std::string record_text(const GiveBackRecord& record) {
    json::Record out = json::Record::object();
    out["config_taken"] = record.config_taken;
    out["original"] = record.original ? json::Record(*record.original) : json::Record(nullptr);
    out["original_mode"] = static_cast<unsigned>(record.original_mode);
    out["managed_user_text"] = record.managed_user_text;
    out["auth_taken"] = record.auth_taken;
    out["auth_moved"] = record.auth_moved;
    out["auth_mode"] = static_cast<unsigned>(record.auth_mode);
    return json::dump(out);
}

// Whether the record file already is what writing `text` would leave: a plain 0600 file of these bytes.
bool record_stands_as(const std::filesystem::path& codex_home, const std::optional<std::string>& bytes,
                      std::string_view text) {
    struct stat info {};
    return bytes && *bytes == text && ::lstat((codex_home / give_back_record_name).c_str(), &info) == 0 &&
           S_ISREG(info.st_mode) && (info.st_mode & 07777) == record_mode;
}

}  // namespace

Result<std::optional<GiveBackRecord>> read_give_back_record(const std::filesystem::path& codex_home) {
    return parse_record(TRY(read_file_bytes(codex_home / give_back_record_name)));
}

Result<void> write_give_back_record(const std::filesystem::path& codex_home, const GiveBackRecord& record) {
    auto written = replace_through_sibling(codex_home / give_back_record_name, record_text(record), record_mode);
    if (!written) return fail(std::error_code(written.error().code, std::generic_category()).message());
    return {};
}

void remove_give_back_record(const std::filesystem::path& codex_home) {
    std::error_code ignored;
    std::filesystem::remove(codex_home / give_back_record_name, ignored);
}

std::string user_config_part(std::string_view config_text) {
    return strip_managed(without_voice_block(config_text), ModelKeys::keep);
}

std::string original_config_text(std::string_view old_text) {
    std::string text = without_voice_block(old_text);
    // A file an older version already took over holds no original any more; its give-back kept this.
    if (strip_managed(text, ModelKeys::keep) != join_lines(split_lines(text)))
        return std::string(trimmed_start(strip_managed(text)));
    return text;
}

GivenBack given_back_config(const GiveBackRecord& record, std::string_view current_text) {
    std::string current = user_config_part(current_text);
    if (current == record.managed_user_text) return {record.original, false};
    std::string original = record.original.value_or("");
    if (auto merged = merge_lines(record.managed_user_text, original, current)) {
        if (!record.original && trimmed(*merged).empty()) return {std::nullopt, false};
        return {std::move(*merged), false};
    }
    return {std::string(trimmed_start(current)), true};
}

Result<void> replace_config_keeping_give_back(const std::filesystem::path& home, std::string_view old_text,
                                              std::string_view text) {
    std::filesystem::path target = home / "config.toml";
    // A record that cannot be read is never written over: it may hold the only copy of the original.
    auto stored = TRY(read_file_bytes(home / give_back_record_name));
    GiveBackRecord record = TRY(parse_record(stored)).value_or(GiveBackRecord{});
    bool first = !record.config_taken;
    if (first) {
        record.config_taken = true;
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0) {
            record.original = original_config_text(old_text);
            record.original_mode = info.st_mode & 07777;
        }
    }
    record.managed_user_text = user_config_part(text);
    if (first) TRY(write_give_back_record(home, record));
    TRY(replace_via_sibling(target, text));
    // A render that leaves the user's part as it was finds the record already saying so.
    if (!first && !record_stands_as(home, stored, record_text(record))) TRY(write_give_back_record(home, record));
    return {};
}

void note_config_written(const std::filesystem::path& codex_home, std::string_view text) {
    auto stored = read_give_back_record(codex_home);
    if (!stored || !*stored || !(*stored)->config_taken) return;
    GiveBackRecord record = **stored;
    record.managed_user_text = user_config_part(text);
    (void)write_give_back_record(codex_home, record);
}

}  // namespace quarn::codex_config
