#include "codex_config/config_preferences.hpp"

#include <array>

#include "codex_config/config_text.hpp"
#include "codex_config/effort_lines.hpp"
#include "codex_config/reasoning_levels.hpp"
#include "codex_config/text_file.hpp"
#include "platform/base/json.hpp"
#include "platform/base/unicode.hpp"
#include "platform/paths.hpp"
#include "platform/toml_read.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::array<std::string_view, 5> stored_efforts = {"low", "medium", "high", "xhigh", "max"};
constexpr std::string_view provider_header = "[model_providers.quarn]";
constexpr std::string_view token_key = "experimental_bearer_token";

std::optional<std::string> top_level_string(std::string_view config_text, std::string_view key) {
    std::optional<toml::table> table = parse_toml(config_text);
    if (!table) return std::nullopt;
    toml::node_view<toml::node> node = (*table)[key];
    if (!node.is_string()) return std::nullopt;
    return node.value<std::string>();
}

}  // namespace

std::optional<std::string> configured_model_preference(std::string_view config_text,
                                                       const std::vector<std::string>& offered) {
    std::optional<std::string> model = top_level_string(config_text, "model");
    if (!model) return std::nullopt;
    std::string dotted = to_dotted(*model);
    for (const std::string& id : offered)
        if (to_dotted(id) == dotted) return dotted;
    return std::nullopt;
}

std::optional<std::string> configured_reasoning_preference(std::string_view config_text) {
    std::optional<std::string> effort = top_level_string(config_text, "model_reasoning_effort");
    if (!effort) return std::nullopt;
    for (std::string_view accepted : stored_efforts)
        if (*effort == accepted) return effort;
    return std::nullopt;
}

std::optional<std::string> bearer_token_in(std::string_view config_text) {
    bool in_provider = false;
    for (std::string_view raw : split_lines(config_text)) {
        std::string_view line = unicode::trim(raw);
        if (line.empty()) continue;
        if (line.starts_with('[')) {
            in_provider = line.starts_with(provider_header);
            continue;
        }
        if (!in_provider || !line.starts_with(token_key)) continue;
        std::string_view rest = unicode::trim(line.substr(token_key.size()));
        if (!rest.starts_with('=')) return std::nullopt;
        Result<json::Map> value = json::parse_strict(unicode::trim(rest.substr(1)));
        if (!value || !value->is_string()) return std::nullopt;
        return value->get<std::string>();
    }
    return std::nullopt;
}

std::optional<std::string> read_config_bearer_token() {
    std::optional<std::filesystem::path> home = shell::codex_home();
    if (!home) return std::nullopt;
    std::optional<std::string> text = read_text_file(*home / "config.toml");
    if (!text) return std::nullopt;
    return bearer_token_in(*text);
}

}  // namespace quarn::codex_config
