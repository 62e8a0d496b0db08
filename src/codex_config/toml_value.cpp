#include "codex_config/managed_blocks.hpp"
#include "platform/toml_read.hpp"

namespace quarn::codex_config {

std::optional<std::string> toml_string_value(std::string_view value_text) {
    std::string document = "value = ";
    document += value_text;
    auto table = parse_toml(document);
    // A value text that smuggles in a second key or table is no single value.
    if (!table || table->size() != 1) return std::nullopt;
    if (auto value = (*table)["value"].value_exact<std::string>()) return *value;
    return std::nullopt;
}

}  // namespace quarn::codex_config
