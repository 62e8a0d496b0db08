// protocol.hpp — one line of the client's input read as a JSON-RPC 2.0 message, and the answers.
// Pure: the server decides who writes an answer; nothing here touches a stream or the store.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/base/json.hpp"

namespace quarn::automation::mcp {

// A "tools/call" request; the id keeps the JSON type the client gave it.
struct ToolCall {
    json::Map id{};
    std::string name{};
    json::Map arguments{};  // as sent: any JSON value, null when absent
};

// An answer the reader writes itself.
struct Answer {
    json::Record message{};
    bool unparsable{};  // to a line that was not a message: a failed write reports the bare cause
};

struct NoAnswer {};

using Decision = std::variant<NoAnswer, Answer, ToolCall>;

// What to do with one line (without its line feed). Notifications and the client's own responses
// get no answer; every request does.
Decision decide(std::string_view line);

// "Parse error" with a null id: the answer to a line that is not JSON, or is too long to be read.
Answer parse_error_answer();

// The answer to a tool call as its JSON text (no line feed): the tool's result, or an error for a
// name that is not registered. Written directly rather than through a JSON value, as a listing's text
// can be large; the bytes are those json::dump would give.
std::string answer_tool_call(const ToolCall& call);

json::Record error_message(const json::Map& id, int code, std::string_view message);

inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;

}  // namespace quarn::automation::mcp
