// handlers.hpp — the four MCP tools' answers. Each call reads its arguments as the client sent them
// (nothing is checked against the published schemas), makes at most one store operation on the Codex
// home and answers one text; a failure is an answer with the error flag, never a protocol error.
// Thread-safe: calls share nothing in memory and each store operation opens its own database handle.
#pragma once

#include <string>

#include "automation/record.hpp"
#include "platform/base/json.hpp"

namespace quarn::automation::mcp {

struct ToolResult {
    std::string text{};
    bool isError{};
};

// The nine keys of `arguments` when it is an object: strings taken unchanged, anything else as not
// given; `cwds` keeps the string elements of an array, in order. Never fails.
Input inputFromRequest(const json::Map& arguments);

ToolResult handleCreate(const json::Map& arguments);
ToolResult handleUpdate(const json::Map& arguments);
ToolResult handleDelete(const json::Map& arguments);
ToolResult handleList(const json::Map& arguments);

}  // namespace quarn::automation::mcp
