#include "codex_config/text_file.hpp"

#include <fstream>
#include <sstream>

namespace quarn::codex_config {

std::string io_error_text(const std::error_code& error) {
    return error.message();
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

}  // namespace quarn::codex_config
