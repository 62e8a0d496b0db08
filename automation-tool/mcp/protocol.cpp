#include "mcp/protocol.hpp"

#include <array>

#include "mcp/catalogue.hpp"
#include "mcp/json_text.hpp"

namespace quarn::automation::mcp {
namespace {

constexpr std::array<std::string_view, 4> known_versions{"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
// What a client that names no version gets: the version that had no negotiation.
constexpr std::string_view unnegotiated_version = "2025-03-26";

json::Record result_message(const json::Map& id, json::Record result) {
    json::Record message = json::Record::object();
    message["jsonrpc"] = "2.0";
    message["id"] = json::Record(id);
    message["result"] = std::move(result);
    return message;
}

// An absent or empty request gets the unnegotiated version; an unknown one the newest.
std::string protocol_version(const json::Map& params) {
    if (!params.is_object()) return std::string(unnegotiated_version);
    auto requested = params.find("protocolVersion");
    if (requested == params.end() || requested->is_null()) return std::string(unnegotiated_version);
    if (!requested->is_string()) return std::string(known_versions.front());
    std::string version = requested->get<std::string>();
    if (version.empty()) return std::string(unnegotiated_version);
    for (std::string_view known : known_versions)
        if (version == known) return version;
    return std::string(known_versions.front());
}

json::Record initialize_result(const json::Map& params) {
    json::Record tools = json::Record::object();
    tools["listChanged"] = true;
    json::Record capabilities = json::Record::object();
    capabilities["tools"] = std::move(tools);
    json::Record server = json::Record::object();
    server["name"] = "quarn-automation";
    server["version"] = "0.2.0";
    json::Record result = json::Record::object();
    result["protocolVersion"] = protocol_version(params);
    result["capabilities"] = std::move(capabilities);
    result["serverInfo"] = std::move(server);
    return result;
}

json::Record tools_list_result() {
    json::Record list = json::Record::array();
    for (const Tool& tool : tools()) list.push_back(tool.entry);
    json::Record result = json::Record::object();
    result["tools"] = std::move(list);
    return result;
}

// Methods of capabilities this server does not offer, with the name of the capability.
std::string_view unoffered_capability(std::string_view method) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> prefixes{{
        {"resources/", "resources"},
        {"prompts/", "prompts"},
        {"logging/", "logging"},
        {"completion/", "completions"},
        {"tasks/", "tasks"},
    }};
    for (const auto& [prefix, capability] : prefixes)
        if (method.starts_with(prefix)) return capability;
    return {};
}

bool is_valid_id(const json::Map& id) {
    return id.is_string() || id.is_number() || id.is_null();
}

Answer answer(json::Record message) {
    return Answer{.message = std::move(message)};
}

}  // namespace

json::Record error_message(const json::Map& id, int code, std::string_view message) {
    json::Record error = json::Record::object();
    error["code"] = code;
    error["message"] = message;
    json::Record envelope = json::Record::object();
    envelope["jsonrpc"] = "2.0";
    envelope["id"] = json::Record(id);
    envelope["error"] = std::move(error);
    return envelope;
}

Answer parse_error_answer() {
    return Answer{.message = error_message(nullptr, parse_error, "Parse error"), .unparsable = true};
}

Decision decide(std::string_view line) {
    auto parsed = json::parse(line);
    if (!parsed) return parse_error_answer();
    json::Map& message = *parsed;  // not const: a call's arguments are moved out of it

    auto member = [&](const char* key) -> json::Map* {
        if (!message.is_object()) return nullptr;
        auto found = message.find(key);
        return found == message.end() ? nullptr : &*found;
    };
    const json::Map* version = member("jsonrpc");
    const json::Map* method = member("method");
    const json::Map* id = member("id");
    bool well_formed = message.is_object() && (version == nullptr || version->is_string()) &&
                       (method == nullptr || method->is_string()) && (id == nullptr || is_valid_id(*id));
    if (!well_formed)
        return Answer{.message = error_message(nullptr, parse_error, "Failed to parse message"), .unparsable = true};

    json::Map request_id = id != nullptr ? *id : json::Map(nullptr);
    if (version == nullptr || *version != "2.0")
        return answer(error_message(request_id, invalid_request, "Invalid JSON-RPC version"));
    if (request_id.is_null()) return NoAnswer{};  // a notification
    if (member("result") != nullptr || (method == nullptr && member("error") != nullptr))
        return NoAnswer{};  // the client answering a request of ours

    std::string name = method != nullptr ? method->get<std::string>() : std::string();
    json::Map no_params(nullptr);
    json::Map* params_member = member("params");
    json::Map& params = params_member != nullptr ? *params_member : no_params;

    if (name == "initialize") return answer(result_message(request_id, initialize_result(params)));
    if (name == "ping") return answer(result_message(request_id, json::Record::object()));
    if (name == "tools/list") return answer(result_message(request_id, tools_list_result()));
    if (name == "tools/call") {
        if (!params.is_object() && !params.is_null())
            return answer(error_message(request_id, invalid_params, "Invalid params"));
        ToolCall call{.id = request_id};
        if (params.is_object()) {
            if (auto tool = params.find("name"); tool != params.end()) {
                if (!tool->is_string()) return answer(error_message(request_id, invalid_params, "Invalid params"));
                call.name = tool->get<std::string>();
            }
            if (auto arguments = params.find("arguments"); arguments != params.end())
                call.arguments = std::move(*arguments);
        }
        return call;
    }
    if (std::string_view capability = unoffered_capability(name); !capability.empty())
        return answer(error_message(request_id, method_not_found, std::string(capability) + " not supported"));
    return answer(error_message(request_id, method_not_found, "Method " + name + " not found"));
}

std::string answer_tool_call(const ToolCall& call) {
    const Tool* tool = find_tool(call.name);
    if (tool == nullptr)
        return json::dump(error_message(call.id, invalid_params, "tool '" + call.name + "' not found: tool not found"));
    ToolResult outcome = tool->handler(call.arguments);
    std::string id = json::dump(json::Record(call.id));
    std::string line;
    line.reserve(outcome.text.size() + outcome.text.size() / 8 + id.size() + 96);
    line += R"({"jsonrpc":"2.0","id":)";
    line += id;
    line += R"(,"result":{"content":[{"type":"text","text":)";
    append_json_string(line, outcome.text);
    line += "}]";
    if (outcome.isError) line += R"(,"isError":true)";
    line += "}}";
    return line;
}

}  // namespace quarn::automation::mcp
