#include "mcp/handlers.hpp"

#include "shared/operations.hpp"

namespace quarn::automation::mcp {
namespace {

std::string text_argument(const json::Map& arguments, const char* key) {
    if (!arguments.is_object()) return {};
    auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

std::vector<std::string> list_argument(const json::Map& arguments, const char* key) {
    std::vector<std::string> items;
    if (!arguments.is_object()) return items;
    auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_array()) return items;
    for (const auto& item : *found)
        if (item.is_string()) items.push_back(item.get<std::string>());
    return items;
}

ToolResult failure(std::string text) {
    return {.text = std::move(text), .isError = true};
}

ToolResult answer(OperationResult result) {
    return {.text = std::move(result.text), .isError = result.failed};
}

}  // namespace

Input inputFromRequest(const json::Map& arguments) {
    return Input{
        .ID = text_argument(arguments, "id"),
        .Name = text_argument(arguments, "name"),
        .Prompt = text_argument(arguments, "prompt"),
        .RRule = text_argument(arguments, "rrule"),
        .Model = text_argument(arguments, "model"),
        .ReasoningEffort = text_argument(arguments, "reasoning_effort"),
        .TargetType = text_argument(arguments, "target_type"),
        .ProjectID = text_argument(arguments, "project_id"),
        .Cwds = list_argument(arguments, "cwds"),
    };
}

ToolResult handleCreate(const json::Map& arguments) {
    Input in = inputFromRequest(arguments);
    if (in.Name.empty() || in.Prompt.empty() || in.RRule.empty()) return failure("name, prompt and rrule are required");
    return answer(run_create(std::move(in)));
}

ToolResult handleUpdate(const json::Map& arguments) {
    Input in = inputFromRequest(arguments);
    if (in.ID.empty()) return failure("id is required");
    return answer(run_update(std::move(in)));
}

ToolResult handleDelete(const json::Map& arguments) {
    std::string id = text_argument(arguments, "id");
    if (id.empty()) return failure("id is required");
    return answer(run_delete(id));
}

ToolResult handleList(const json::Map&) {
    return answer(run_list());
}

}  // namespace quarn::automation::mcp
