// cwds_json.hpp — the cwds column: a compact JSON array of strings in the escaping Codex's own
// writer uses (\b \f \n \r \t, \u00XX, and \u003c \u003e \u0026 \u2028 \u2029; bad bytes \ufffd).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::automation {

std::string encode_cwds(const std::vector<std::string>& cwds);

// The strings of a JSON array; anything that is not one (bad JSON, null, an object) gives an empty
// list, and elements that are not strings are skipped.
std::vector<std::string> decode_cwds(std::string_view text);

}  // namespace quarn::automation
