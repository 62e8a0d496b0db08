// json.hpp — the JSON conventions of both programs.
// Generic maps (payloads, reply envelopes) are `json::Map`, whose keys serialise sorted; declared records
// are `json::Record`, whose members keep the order they were added in. Every dump replaces invalid
// UTF-8 instead of throwing, and the strict readers refuse duplicate keys, which nlohmann would merge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/base/result.hpp"

namespace quarn::json {

using Map = nlohmann::json;
using Record = nlohmann::ordered_json;

// Compact text (no blanks); invalid UTF-8 in strings becomes U+FFFD.
std::string dump(const Map& value);
std::string dump(const Record& value);

// Indented by `indent` blanks, otherwise as dump().
std::string dump_pretty(const Map& value, int indent = 2);
std::string dump_pretty(const Record& value, int indent = 2);

// `text` as a JSON string literal, as dump() writes it.
std::string string_text(std::string_view text);

// "true" or "false".
inline std::string bool_text(bool value) {
    return value ? "true" : "false";
}

// string_text of the value, or "null" when there is none.
std::string string_text_or_null(const std::optional<std::string>& text);

// The value, or null when there is none.
template <typename J = Record, typename T>
J or_null(const std::optional<T>& value) {
    return value ? J(*value) : J(nullptr);
}

// Arrays and objects nested deeper than this are refused by the strict readers: copying or printing a
// value recurses once per level, so a text from outside could otherwise exhaust the stack.
inline constexpr int max_strict_depth = 512;

// Parses one JSON text. Fails with the position and cause on a syntax error, on invalid UTF-8, on
// an object that names the same key twice (at any depth) and on nesting deeper than max_strict_depth.
[[nodiscard]] Result<Map> parse_strict(std::string_view text);
[[nodiscard]] Result<Record> parse_strict_ordered(std::string_view text);

// Lenient reader for texts whose shape the caller checks itself: syntax errors fail, duplicates keep
// the last value.
[[nodiscard]] Result<Map> parse(std::string_view text);

}  // namespace quarn::json
