/*
 * Turns the parser's exception into an empty result, with the reason copied out for callers that
 * want it.
 */
#include "platform/toml_read.hpp"

namespace quarn::codex_config {

std::optional<toml::table> parse_toml(std::string_view text, std::string* error) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& e) {
        if (error) *error = std::string(e.description());
        return std::nullopt;
    }
}

}  // namespace quarn::codex_config
