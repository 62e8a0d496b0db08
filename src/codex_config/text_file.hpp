// text_file.hpp — reading a small file of Codex's whole, and the text an I/O error shows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace quarn::codex_config {

// The platform's message for the error, nothing added.
std::string io_error_text(const std::error_code& error);

// The file's bytes, or none when it cannot be opened or read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace quarn::codex_config
