// file_replace.hpp — replacing a file of Codex's whole, so that a failed write never leaves it cut short.
// The new bytes go to a fresh sibling that gets the old file's mode, are synced and renamed over the
// file in one step, and the folder is synced so the rename outlives a crash: a reader sees the old text
// or the new one, never a part.
#pragma once

#include <sys/types.h>
#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

// The sibling is created with the mode of the existing file, or `new_file_mode` when there is none, and
// is removed again when any step fails; the target is then untouched. Errors are the system's text of
// the failing step ("open …", "write …", "fsync …", "rename …").
[[nodiscard]] Result<void> replace_file_keeping_mode(const std::filesystem::path& target, std::string_view bytes,
                                                     mode_t new_file_mode = 0600);

// Where a replacement failed: the errno, and whether it was the rename (an earlier step's failure
// happens before the target could change). The temporary file is removed again either way.
struct ReplaceFailure {
    int code = 0;
    bool at_rename = false;
};

// `bytes` go to a fresh sibling of `target` with a random name (created exclusively, never through a
// link planted there), set to `mode` whatever the umask or the old file's mode, written whole, synced,
// closed and renamed over `target`.
[[nodiscard]] std::expected<void, ReplaceFailure> replace_through_sibling(const std::filesystem::path& target,
                                                                          std::string_view bytes, mode_t mode);

// Syncs the folder holding `file`, so a rename into it survives a power cut. Best effort: the rename
// has already happened, and some file systems refuse to sync a folder.
void sync_parent_folder(const std::filesystem::path& file);

}  // namespace quarn::codex_config
