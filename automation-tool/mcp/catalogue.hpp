// catalogue.hpp — the four tools as "tools/list" publishes them, and which handler answers each.
#pragma once

#include <string_view>
#include <vector>

#include "mcp/handlers.hpp"
#include "platform/base/json.hpp"

namespace quarn::automation::mcp {

using ToolHandler = ToolResult (*)(const json::Map& arguments);

struct Tool {
    std::string_view name{};
    ToolHandler handler{};
    json::Record entry{};  // name, description, inputSchema, annotations
};

// In ascending byte order of name, the order of the listing.
const std::vector<Tool>& tools();

// None for a name that is not registered.
const Tool* find_tool(std::string_view name);

}  // namespace quarn::automation::mcp
