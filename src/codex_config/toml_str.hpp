// toml_str.hpp — any text as a TOML basic string that is also a JSON string literal.
// Every value or header name that reaches config.toml from outside goes through here.
#pragma once

#include <string>
#include <string_view>

namespace quarn::codex_config {

// Quotes included; controls and DEL escaped, everything else (non-ASCII too) left as it is.
std::string toml_str(std::string_view text);

}  // namespace quarn::codex_config
