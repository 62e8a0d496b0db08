// give_back_record.hpp — what the app keeps of Codex's files so that giving Codex back returns them as
// the user had them: config.toml's bytes from before the first take-over, the user's part of it as the
// app last wrote it, and where the user's own auth.json was moved aside. One 0600 file in the Codex
// home, written before the app first changes either file and removed once Codex has them back.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view give_back_record_name = ".quarn-give-back.json";
// The user's auth.json while the stub stands in its place, and a config.toml original kept beside a file
// whose changes could not be merged.
inline constexpr std::string_view auth_aside_name = "auth.json.quarn-original";
inline constexpr std::string_view config_aside_name = "config.toml.quarn-original";

struct GiveBackRecord {
    bool config_taken = false;
    std::optional<std::string> original{};   // config.toml before the take-over; none: there was none
    mode_t original_mode = 0600;
    std::string managed_user_text{};         // user_config_part of what the app last wrote
    bool auth_taken = false;
    bool auth_moved = false;                 // auth.json was moved to auth_aside_name
    mode_t auth_mode = 0600;
};

// The record, none when there is none; a record that cannot be read is an error.
[[nodiscard]] Result<std::optional<GiveBackRecord>> read_give_back_record(const std::filesystem::path& codex_home);
[[nodiscard]] Result<void> write_give_back_record(const std::filesystem::path& codex_home,
                                                  const GiveBackRecord& record);
void remove_give_back_record(const std::filesystem::path& codex_home);

// The part of config.toml that is the user's: without the managed blocks and the voice block, every key
// the user wrote kept. Two files that differ only in what the app manages give the same text.
std::string user_config_part(std::string_view config_text);

// What config.toml becomes before the app first takes it: the bytes themselves, or, when an older
// version of the app already wrote into it, what the give-back of that version kept.
std::string original_config_text(std::string_view old_text);

struct GivenBack {
    std::optional<std::string> text;  // none: config.toml did not exist and nothing was added since
    bool conflict = false;            // the user's changes overlap the app's; `text` is the current text
};

// config.toml after the give-back: the original when the user's part is still what the app left,
// else the original with the changes made since merged in.
GivenBack given_back_config(const GiveBackRecord& record, std::string_view current_text);

// Replaces config.toml (read as `old_text`) with `text`. The first take-over keeps the original in the
// record before the file changes; later ones note what the user's part now reads, so the give-back
// tells the user's changes from the app's.
[[nodiscard]] Result<void> replace_config_keeping_give_back(const std::filesystem::path& codex_home,
                                                            std::string_view old_text, std::string_view text);

// After another write of the app's into config.toml (the channel marker line): the give-back takes that
// change back too. Nothing happens while the app has not taken the file over.
void note_config_written(const std::filesystem::path& codex_home, std::string_view text);

}  // namespace quarn::codex_config
