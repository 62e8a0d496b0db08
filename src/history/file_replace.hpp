// file_replace.hpp — replacing a fixture file whole through a synced temporary sibling.
// Private to this folder. rename(2) swaps the file in one step, so a concurrent reader sees the old
// or the new file, never none.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarn::history {

enum class ReplaceStep { parent_missing, parent, temp, write, sync, rename };

struct ReplaceError {
    ReplaceStep step = ReplaceStep::parent_missing;
    std::string message{};  // the system's text; empty for parent_missing
};

// Creates the parent folder with its missing parents, writes `bytes` to `temp_name` in it (created or
// truncated), syncs the data and renames it over `target`. A failed rename removes the temporary file;
// after a failed write or sync it stays.
[[nodiscard]] std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                                             std::string_view temp_name, std::string_view bytes);

}  // namespace quarn::history
