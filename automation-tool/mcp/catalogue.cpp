#include "mcp/catalogue.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace quarn::automation::mcp {
namespace {

struct Parameter {
    const char* name{};
    const char* type{};  // "string" or "array"
    bool required{};
    const char* description{};
};

// Keys go in byte order everywhere except the annotations, which keep the order clients document.
json::Record build_entry(const char* name, const char* description, std::initializer_list<Parameter> parameters) {
    std::map<std::string, json::Record> properties;
    json::Record required = json::Record::array();
    for (const Parameter& p : parameters) {
        json::Record schema = json::Record::object();
        schema["description"] = p.description;
        schema["type"] = p.type;
        properties[p.name] = std::move(schema);
        if (p.required) required.push_back(p.name);
    }
    json::Record props = json::Record::object();
    for (auto& [key, schema] : properties) props[key] = std::move(schema);

    json::Record annotations = json::Record::object();
    annotations["readOnlyHint"] = false;
    annotations["destructiveHint"] = true;
    annotations["idempotentHint"] = false;
    annotations["openWorldHint"] = true;

    json::Record input_schema = json::Record::object();
    input_schema["properties"] = std::move(props);
    input_schema["required"] = std::move(required);
    input_schema["type"] = "object";

    json::Record entry = json::Record::object();
    entry["annotations"] = std::move(annotations);
    entry["description"] = description;
    entry["inputSchema"] = std::move(input_schema);
    entry["name"] = name;
    return entry;
}

Tool make_tool(const char* name, ToolHandler handler, const char* description,
               std::initializer_list<Parameter> parameters) {
    return {.name = name, .handler = handler, .entry = build_entry(name, description, parameters)};
}

std::vector<Tool> build_tools() {
    std::vector<Tool> tools{
        make_tool(
            "create_automation", handleCreate,
            "创建一个 Codex 定时任务（Scheduled/automation）。用户要求「每天/每周某时做某事」「提醒我…」时调用；"
            "无需用户手动进 Scheduled 页面。",
            {
                {"name", "string", true, "任务名，简短易识别"},
                {"prompt", "string", true, "到点要让 agent 执行的指令/提示"},
                {"rrule", "string", true,
                 "iCalendar RRULE，如 FREQ=DAILY;BYHOUR=9;BYMINUTE=0（每天9点）。支持 "
                 "DAILY/WEEKLY(BYDAY)/HOURLY/MINUTELY，时间按本地时区"},
                {"project_id", "string", true,
                 "目标项目绝对路径（当前会话的项目目录）。Codex 只加载项目绑定的任务——没有项目路径时先问用户，别猜"},
                {"model", "string", false, "执行用模型 slug，可选"},
                {"reasoning_effort", "string", false, "推理强度 low/medium/high，可选"},
                {"target_type", "string", false, "目标类型，默认 project"},
                {"cwds", "array", false, "工作目录数组，可选（缺省用 project_id）"},
            }),
        make_tool("update_automation", handleUpdate, "更新一个已存在的 Codex 定时任务（按 id，只改传入的字段）。",
                  {
                      {"id", "string", true, "要更新的任务 id"},
                      {"name", "string", false, "新任务名"},
                      {"prompt", "string", false, "新指令"},
                      {"rrule", "string", false, "新 RRULE（会重算下次触发时间）"},
                      {"model", "string", false, "新模型"},
                      {"reasoning_effort", "string", false, "新推理强度"},
                      {"project_id", "string", false, "新目标项目"},
                      {"cwds", "array", false, "新工作目录数组"},
                  }),
        make_tool("delete_automation", handleDelete, "删除一个 Codex 定时任务（按 id）。",
                  {
                      {"id", "string", true, "要删除的任务 id"},
                  }),
        make_tool("list_automations", handleList, "列出当前所有 Codex 定时任务（含下次触发时间）。", {}),
    };
    std::sort(tools.begin(), tools.end(), [](const Tool& a, const Tool& b) { return a.name < b.name; });
    return tools;
}

}  // namespace

const std::vector<Tool>& tools() {
    static const std::vector<Tool> s_tools = build_tools();
    return s_tools;
}

const Tool* find_tool(std::string_view name) {
    for (const Tool& tool : tools())
        if (tool.name == name) return &tool;
    return nullptr;
}

}  // namespace quarn::automation::mcp
