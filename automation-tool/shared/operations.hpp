// operations.hpp — the four store operations as both faces run them: on codexHome(), at the local
// time, each giving one result text or one failure text. The faces check their required fields first;
// the command line adds a line feed to each text, the MCP tools answer with them as they are.
#pragma once

#include <string>
#include <string_view>

#include "automation/record.hpp"

namespace quarn::automation {

struct OperationResult {
    std::string text{};
    bool failed{};  // then the text is "<operation> failed: " and the cause
};

OperationResult run_create(Input in);
// Updates the automation `in.ID`.
OperationResult run_update(Input in);
// A missing automation is no failure: its text says it was not found.
OperationResult run_delete(std::string_view id);
// "当前没有定时任务。" (no line feed) for an empty list; otherwise the count line and one line per
// entry, each ending with a line feed.
OperationResult run_list();

}  // namespace quarn::automation
