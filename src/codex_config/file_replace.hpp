// file_replace.hpp — replacing a file of Codex's whole, so that a failed write never leaves it cut short.
// The new bytes go to a fresh sibling that gets the old file's mode, are synced and renamed over the
// file in one step: a reader sees the old text or the new one, never a part.
#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

// The sibling is created with the mode of the existing file, or `new_file_mode` when there is none, and
// is removed again when any step fails; the target is then untouched. Errors are the system's text of
// the failing step ("open …", "write …", "fsync …", "rename …").
[[nodiscard]] Result<void> replace_file_keeping_mode(const std::filesystem::path& target, std::string_view bytes,
                                                     mode_t new_file_mode = 0600);

}  // namespace quarn::codex_config
