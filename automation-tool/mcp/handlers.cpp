#include "mcp/handlers.hpp"

#include "automation/list.hpp"
#include "automation/ops.hpp"
#include "shared/codex_home.hpp"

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
    std::string home = codexHome();
    ZonedTime now = local_now();
    auto created = Create(home, std::move(in), now);
    if (!created) return failure("create failed: " + created.error());
    return {.text = created_text(*created, now.zone)};
}

ToolResult handleUpdate(const json::Map& arguments) {
    std::string id = text_argument(arguments, "id");
    if (id.empty()) return failure("id is required");
    Input in = inputFromRequest(arguments);
    std::string home = codexHome();
    auto updated = Update(home, id, std::move(in), local_now());
    if (!updated) return failure("update failed: " + updated.error());
    return {.text = updated_text(*updated)};
}

ToolResult handleDelete(const json::Map& arguments) {
    std::string id = text_argument(arguments, "id");
    if (id.empty()) return failure("id is required");
    Deletion deletion = Delete(codexHome(), id);
    if (deletion.error) return failure("delete failed: " + *deletion.error);
    return {.text = deletion.deleted ? deleted_text(id) : not_found_text(id)};
}

ToolResult handleList(const json::Map&) {
    auto entries = List(codexHome());
    if (!entries) return failure("list failed: " + entries.error());
    return {.text = list_text(*entries, TimeZone::local())};
}

}  // namespace quarn::automation::mcp
