// file_text.hpp — reading a file of another program whole, as UTF-8 text.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::history {

// All of the file's bytes; none when it cannot be opened or read. `opened`, when given, gets what
// fstat(2) said of the file as it was opened.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path, struct stat* opened = nullptr);

// read_file_bytes, and none when the bytes are not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path, struct stat* opened = nullptr);

}  // namespace quarn::history
