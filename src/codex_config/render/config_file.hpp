// config_file.hpp — reading and replacing config.toml for the writers of this folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

// The whole file as UTF-8 text; a missing file is the empty text. A file that cannot be read, or is no
// UTF-8, fails: a rewrite must never replace the user's text it could not see.
[[nodiscard]] Result<std::string> read_config_toml(const std::filesystem::path& path);

// The file as UTF-8 text; none when it is missing, cannot be read or is no UTF-8.
std::optional<std::string> read_existing_text(const std::filesystem::path& path);

// Through a fresh sibling with a random name and a rename, at the end of the file's links; the new file
// has `mode`. A failed rename reads "替换 <name> 失败: " and the system's text, any other failure the
// system's text alone.
[[nodiscard]] Result<void> replace_via_sibling(const std::filesystem::path& path, std::string_view text,
                                               mode_t mode = 0600);

}  // namespace quarn::codex_config
