// The one place this folder calls the TOML parser for a single value; toml++ throws on bad input.
#include <toml++/toml.h>

#include "codex_config/managed_blocks.hpp"

namespace quarn::codex_config {

std::optional<std::string> toml_string_value(std::string_view value_text) {
    std::string document = "value = ";
    document += value_text;
    try {
        toml::table table = toml::parse(document);
        // A value text that smuggles in a second key or table is no single value.
        if (table.size() != 1) return std::nullopt;
        if (auto value = table["value"].value_exact<std::string>()) return *value;
    } catch (const toml::parse_error&) {
    }
    return std::nullopt;
}

}  // namespace quarn::codex_config
