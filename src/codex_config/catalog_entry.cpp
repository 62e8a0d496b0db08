#include "codex_config/catalog_entry.hpp"

#include <cstdint>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "codex_config/reasoning_levels.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view base_instructions = "You are a coding agent running in Codex via quarn.";
constexpr std::string_view instructions_template =
    "You are Codex running on {model_name} via quarn. Be a helpful, direct coding collaborator.";
constexpr std::string_view minimal_client_version = "0.153.4";
constexpr std::uint64_t context_window = 400000;
constexpr std::uint64_t auto_compact_token_limit = 320000;
constexpr std::uint64_t truncation_limit = 64000;
constexpr std::uint64_t priority = 1000;

}  // namespace

std::string model_display_name(std::string_view model_id) {
    std::string upper;
    icu::UnicodeString::fromUTF8(icu::StringPiece(model_id.data(), static_cast<int32_t>(model_id.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(upper);
    return upper;
}

json::Map catalog_entry(std::string_view model_id, bool is_default, const std::vector<std::string>& levels) {
    std::string id(model_id);
    std::string display = model_display_name(model_id);
    json::Map entry = json::Map::object();
    entry["apply_patch_tool_type"] = "freeform";
    entry["auto_compact_token_limit"] = auto_compact_token_limit;
    entry["availability_nux"] = nullptr;
    entry["available_in_plans"] = json::Map::array({"free", "plus", "pro", "team", "business", "enterprise"});
    entry["base_instructions"] = std::string(base_instructions);
    entry["context_window"] = context_window;
    entry["default_reasoning_level"] = "high";
    entry["default_reasoning_summary"] = "none";
    entry["default_verbosity"] = "low";
    entry["description"] = id + " via quarn gateway.";
    entry["display_name"] = display;
    entry["experimental_supported_tools"] = json::Map::array();
    entry["input_modalities"] = json::Map::array({"text", "image"});
    entry["is_default"] = is_default;
    entry["max_context_window"] = context_window;
    entry["minimal_client_version"] = std::string(minimal_client_version);
    json::Map variables = json::Map::object();
    variables["model_name"] = display;
    json::Map messages = json::Map::object();
    messages["instructions_template"] = std::string(instructions_template);
    messages["instructions_variables"] = std::move(variables);
    entry["model_messages"] = std::move(messages);
    entry["prefer_websockets"] = false;
    entry["priority"] = priority;
    entry["reasoning_summary_format"] = "none";
    entry["shell_type"] = "shell_command";
    entry["slug"] = id;
    entry["support_verbosity"] = false;
    entry["supported_in_api"] = true;
    entry["supported_reasoning_levels"] = reasoning_level_entries(levels);
    entry["supports_image_detail_original"] = true;
    entry["supports_parallel_tool_calls"] = true;
    entry["supports_reasoning_summaries"] = false;
    entry["supports_search_tool"] = true;
    json::Map truncation = json::Map::object();
    truncation["limit"] = truncation_limit;
    truncation["mode"] = "tokens";
    entry["truncation_policy"] = std::move(truncation);
    entry["upgrade"] = nullptr;
    entry["visibility"] = "list";
    entry["web_search_tool_type"] = "text_and_image";
    return entry;
}

}  // namespace quarn::codex_config
