/*
 * Turns the JSON body of a page call into typed values that a handler reads by key. read_args
 * walks the row's argument specs in order, has convert check and translate each value it finds,
 * and stores the result with put. The accessors later fetch it through at and std::get, so the
 * ArgType in the row must match the accessor the handler calls.
 */
#include "commands/command_args.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace quarn::shell {
namespace {

constexpr std::string_view expected_text = "a string";
constexpr std::string_view expected_bool = "a boolean";
constexpr std::string_view expected_u64 = "u64";
constexpr std::string_view expected_sequence = "a sequence";
constexpr std::string_view expected_record = "a record";

// Strings and floats go through json::dump, so a string appears quoted and escaped as in JSON,
// while true gives "boolean `true`". Arrays and objects are named by kind alone, which keeps their
// contents out of the message.
std::string unexpected_kind(const json::Record& v) {
    switch (v.type()) {
        case json::Record::value_t::null: return "null";
        case json::Record::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case json::Record::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case json::Record::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case json::Record::value_t::number_float: return fmt::format("floating point `{}`", json::dump(v));
        case json::Record::value_t::string: return fmt::format("string {}", json::dump(v));
        case json::Record::value_t::array: return "sequence";
        case json::Record::value_t::object: return "map";
        default: return "value";
    }
}

Result<std::string> as_text(const json::Record& v) {
    if (!v.is_string()) return fail(mismatch_text(v, expected_text));
    return v.get<std::string>();
}

Result<ArgValue> convert(const json::Record& v, ArgType type) {
    switch (type) {
        case ArgType::text:
            return ArgValue(TRY(as_text(v)));
        case ArgType::optional_text:
            if (v.is_null()) return ArgValue();
            return ArgValue(TRY(as_text(v)));
        // The unsigned test comes first because is_number_integer also holds for unsigned numbers,
        // and one above the signed 64-bit maximum would not survive the signed read. A signed
        // value of zero or more is accepted as well; -3 gives "invalid value: integer `-3`,
        // expected u64", and 2.0 is refused as a floating point.
        case ArgType::optional_u64:
            if (v.is_null()) return ArgValue();
            if (v.is_number_unsigned()) return ArgValue(v.get<std::uint64_t>());
            if (v.is_number_integer()) {
                auto signed_value = v.get<std::int64_t>();
                if (signed_value >= 0) return ArgValue(static_cast<std::uint64_t>(signed_value));
                return fail(fmt::format("invalid value: integer `{}`, expected {}", signed_value, expected_u64));
            }
            return fail(mismatch_text(v, expected_u64));
        case ArgType::boolean:
            if (!v.is_boolean()) return fail(mismatch_text(v, expected_bool));
            return ArgValue(v.get<bool>());
        case ArgType::text_list: {
            if (!v.is_array()) return fail(mismatch_text(v, expected_sequence));
            std::vector<std::string> items;
            // The first item that is not a string fails the whole list, and the message does not
            // say which position it had. An empty array gives an empty list.
            for (const auto& item : v) items.push_back(TRY(as_text(item)));
            return ArgValue(std::move(items));
        }
        case ArgType::byok_channels:
            if (!v.is_array()) return fail(mismatch_text(v, expected_sequence));
            // Only the shape is checked: each item must be an object, but its fields are not
            // looked at. An empty array passes.
            for (const auto& item : v)
                if (!item.is_object()) return fail(mismatch_text(item, expected_record));
            return ArgValue(v);
        case ArgType::json_value:
            // A null under the key is kept as a JSON null, not as the absent value.
            return ArgValue(v);
    }
    return fail("unknown argument type");
}

// These are the types for which convert accepts null and whose accessors test for the empty value;
// the three places must stay in step.
bool is_optional(ArgType type) { return type == ArgType::optional_text || type == ArgType::optional_u64; }

}  // namespace

std::string mismatch_text(const json::Record& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", unexpected_kind(found), expected);
}

Result<CommandArgs> read_args(const CommandSpec& row, const CallBody& body) {
    CommandArgs args;
    for (const ArgSpec& arg : row.args) {
        auto reject = [&](const std::string& reason) {
            return fail(fmt::format("invalid args `{}` for command `{}`: {}", arg.key, row.name, reason));
        };
        // The test sits inside the loop, so a row without arguments accepts a bytes payload, while
        // even an optional argument makes it fail.
        if (body.kind == CallBody::Kind::bytes)
            return reject(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                      row.name, arg.key));
        const json::Record* found = nullptr;
        // A body that is not an object counts as one without keys: required arguments are rejected
        // and optional ones become absent.
        if (body.value.is_object()) {
            auto it = body.value.find(std::string(arg.key));
            if (it != body.value.end()) found = &*it;
        }
        if (!found) {
            if (!is_optional(arg.type))
                return reject(fmt::format("command {} missing required key {}", row.name, arg.key));
            // The empty value is stored rather than skipped, because at aborts on a key that was
            // never put.
            args.put(arg.key, ArgValue());
            continue;
        }
        auto value = convert(*found, arg.type);
        if (!value) return reject(value.error());
        args.put(arg.key, std::move(*value));
    }
    return args;
}

// A handler asking for a key its row does not read, or as another type, is a bug in the binding:
// stop at once rather than answer with something made up.
const ArgValue& CommandArgs::at(std::string_view key) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) std::abort();
    return it->second;
}

const std::string& CommandArgs::text(std::string_view key) const { return std::get<std::string>(at(key)); }

// The view points into the string held by this object, so it must not outlive the CommandArgs.
std::optional<std::string_view> CommandArgs::optional_text(std::string_view key) const {
    const ArgValue& v = at(key);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return std::get<std::string>(v);
}

std::optional<std::uint64_t> CommandArgs::optional_u64(std::string_view key) const {
    const ArgValue& v = at(key);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return std::get<std::uint64_t>(v);
}

bool CommandArgs::boolean(std::string_view key) const { return std::get<bool>(at(key)); }

const std::vector<std::string>& CommandArgs::text_list(std::string_view key) const {
    return std::get<std::vector<std::string>>(at(key));
}

const json::Record& CommandArgs::json_value(std::string_view key) const { return std::get<json::Record>(at(key)); }

}  // namespace quarn::shell

