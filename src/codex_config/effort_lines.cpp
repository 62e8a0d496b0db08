#include "codex_config/effort_lines.hpp"

#include "codex_config/config_text.hpp"

namespace quarn::codex_config {

bool is_reasoning_effort_line(std::string_view line) {
    return trimmed_start(line).starts_with("model_reasoning_effort");
}

std::vector<std::string_view> drop_reasoning_effort_lines(std::string_view text) {
    std::vector<std::string_view> kept;
    for (std::string_view line : split_lines(text))
        if (!is_reasoning_effort_line(line)) kept.push_back(line);
    return kept;
}

}  // namespace quarn::codex_config
