#include "codex_config/config_lines.hpp"

#include "platform/base/unicode.hpp"

namespace quarn::codex_config {

std::vector<std::string_view> config_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

bool is_reasoning_effort_line(std::string_view line) {
    // Trimming the end as well changes nothing for a prefix test.
    return unicode::trim(line).starts_with("model_reasoning_effort");
}

std::vector<std::string_view> drop_reasoning_effort_lines(std::string_view text) {
    std::vector<std::string_view> kept;
    for (std::string_view line : config_lines(text))
        if (!is_reasoning_effort_line(line)) kept.push_back(line);
    return kept;
}

}  // namespace quarn::codex_config
