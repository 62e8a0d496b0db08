// json_text.hpp — a text appended as a JSON string literal, byte for byte as json::dump writes it,
// in one pass over the text instead of through a JSON value: a listing answer can be large.
#pragma once

#include <string>
#include <string_view>

namespace quarn::automation::mcp {

// Quotes, backslashes and characters below U+0020 escaped (\b \f \n \r \t, else \u00xx), the rest as
// it is; a text with bytes that are not valid UTF-8 goes through json::dump for its replacements.
void append_json_string(std::string& out, std::string_view text);

}  // namespace quarn::automation::mcp
