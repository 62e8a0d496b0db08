// json_fields.hpp — typed reading of the admin server's JSON records.
// Messages name the field and the expected type, never a value: the records carry tokens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::account::fields {

// parse_strict or parse (duplicates keep the last value), with the reader's quote of the text it
// stopped at left out of the message.
[[nodiscard]] Result<json::Map> parse_body(std::string_view body, bool refuse_duplicates);

[[nodiscard]] Result<void> expect_object(const json::Map& value);

std::string missing(std::string_view key);
std::string wrong_type(std::string_view key, std::string_view expected);

[[nodiscard]] Result<std::string> text(const json::Map& object, std::string_view key);
[[nodiscard]] Result<bool> boolean(const json::Map& object, std::string_view key);
// Missing or null read as none.
[[nodiscard]] Result<std::optional<std::string>> optional_text(const json::Map& object, std::string_view key);

}  // namespace quarn::account::fields
