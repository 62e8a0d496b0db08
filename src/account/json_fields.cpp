#include "account/json_fields.hpp"

namespace quarn::account::fields {

Result<json::Map> parse_body(std::string_view body, bool refuse_duplicates) {
    auto parsed = refuse_duplicates ? json::parse_strict(body) : json::parse(body);
    if (parsed) return parsed;
    std::string message = std::move(parsed).error();
    if (auto quote = message.find("; last read:"); quote != std::string::npos) message.erase(quote);
    return fail(std::move(message));
}

Result<void> expect_object(const json::Map& value) {
    if (!value.is_object()) return fail("invalid type: expected an object");
    return {};
}

std::string missing(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}

std::string wrong_type(std::string_view key, std::string_view expected) {
    return "invalid type for `" + std::string(key) + "`: expected " + std::string(expected);
}

Result<std::string> text(const json::Map& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end()) return fail(missing(key));
    if (!found->is_string()) return fail(wrong_type(key, "a string"));
    return found->get<std::string>();
}

Result<bool> boolean(const json::Map& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end()) return fail(missing(key));
    if (!found->is_boolean()) return fail(wrong_type(key, "a boolean"));
    return found->get<bool>();
}

Result<std::optional<std::string>> optional_text(const json::Map& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) return fail(wrong_type(key, "a string or null"));
    return std::optional<std::string>(found->get<std::string>());
}

}  // namespace quarn::account::fields
