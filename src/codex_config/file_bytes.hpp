// file_bytes.hpp — reading a small file of Codex's whole, telling a missing file from an unreadable one.
// Private to this folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

// The file's bytes; none when it does not exist; any other failure (a folder, a pipe, no permission,
// a read error) is the system's text. Opens without blocking, so a pipe in the file's place cannot
// hold the caller.
[[nodiscard]] Result<std::optional<std::string>> read_file_bytes(const std::filesystem::path& path);

}  // namespace quarn::codex_config
