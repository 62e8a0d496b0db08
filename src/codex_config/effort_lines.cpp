#include "codex_config/effort_lines.hpp"

#include "codex_config/config_text.hpp"
#include "codex_config/toml_lines.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view effort_key = "model_reasoning_effort";

bool is_effort_assignment(const TomlLine& line) {
    if (line.kind != TomlLineKind::assignment) return false;
    if (line.path.size() == 1) return line.path[0] == effort_key;
    TomlPath key = line.full_key();
    return key.size() == 3 && key[0] == "profiles" && key[2] == effort_key;
}

}  // namespace

bool is_reasoning_effort_line(std::string_view line) {
    auto key = toml_assignment_key(line);
    return key && is_effort_assignment({TomlLineKind::assignment, *key, {}});
}

bool has_reasoning_effort_line(std::string_view text) {
    for (const TomlLine& line : classify_toml_lines(text))
        if (is_effort_assignment(line)) return true;
    return false;
}

std::vector<std::string_view> drop_reasoning_effort_lines(std::string_view text) {
    std::vector<std::string_view> kept;
    TomlLineReader reader;
    bool dropping = false;
    for (std::string_view line : split_lines(text)) {
        TomlLine toml = reader.next(line);
        if (toml.kind == TomlLineKind::continuation && dropping) continue;
        dropping = is_effort_assignment(toml);
        if (!dropping) kept.push_back(line);
    }
    return kept;
}

}  // namespace quarn::codex_config
