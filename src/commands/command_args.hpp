// command_args.hpp — reading a command's arguments out of the page's JSON body.
// Keys are read in the row's order and the first one that cannot be read ends the call with the
// rejection text the page shows; keys the row does not name are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/command_table.hpp"
#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::shell {

// The call's body as the framework delivered it.
struct CallBody {
    enum class Kind { json, bytes };
    Kind kind = Kind::json;
    json::Record value{};  // the JSON body; ignored for bytes

    static CallBody from_json(json::Record value) { return {Kind::json, std::move(value)}; }
    static CallBody bytes() { return {Kind::bytes, {}}; }
};

using ArgValue = std::variant<std::monostate,               // an absent optional value
                              std::string,                  // text
                              std::uint64_t,                // u64
                              bool,                         // bool
                              std::vector<std::string>,     // list of text
                              json::Record>;                // channel records, a JSON value

// The values of one call, by key. Handlers ask only for the keys of their row.
class CommandArgs {
public:
    const std::string& text(std::string_view key) const;
    std::optional<std::string_view> optional_text(std::string_view key) const;
    std::optional<std::uint64_t> optional_u64(std::string_view key) const;
    bool boolean(std::string_view key) const;
    const std::vector<std::string>& text_list(std::string_view key) const;
    const json::Record& json_value(std::string_view key) const;

    void put(std::string_view key, ArgValue value) { m_values[std::string(key)] = std::move(value); }

private:
    const ArgValue& at(std::string_view key) const;
    std::map<std::string, ArgValue, std::less<>> m_values;
};

// Reads every argument of `row` from `body`; fails with the rejection text of the first that fails.
[[nodiscard]] Result<CommandArgs> read_args(const CommandSpec& row, const CallBody& body);

// The JSON reader's text for a value of the wrong kind, such as
// "invalid type: floating point `2.5`, expected u64".
std::string mismatch_text(const json::Record& found, std::string_view expected);

}  // namespace quarn::shell
