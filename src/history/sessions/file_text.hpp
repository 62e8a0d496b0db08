// file_text.hpp — reading a file of another program, whole or from an offset.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quarn::history {

// All of the file's bytes; none when it cannot be opened or read. `opened`, when given, gets what
// fstat(2) said of the file as it was opened.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path, struct stat* opened = nullptr);

// Reads `count` bytes from `offset` of an open file into `out`, fewer when the file ends first; false when
// a read fails.
bool read_at(int fd, std::uint64_t offset, std::size_t count, std::string& out);

// read_file_bytes, and none when the bytes are not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path, struct stat* opened = nullptr);

}  // namespace quarn::history
