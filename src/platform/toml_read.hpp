// toml_read.hpp — toml++ behind one boundary: it validates and reads, it never writes config.toml.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace quarn::codex_config {

// The document, or none when the text is no valid TOML; `error` gets the parser's reason.
std::optional<toml::table> parse_toml(std::string_view text, std::string* error = nullptr);

}  // namespace quarn::codex_config
