#include "codex_config/toml_assignment.hpp"

#include "codex_config/config_text.hpp"

namespace quarn::codex_config {

std::string replace_toml_assignment_value(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::string(line);
    std::string_view rest = line.substr(eq + 1);
    std::string_view suffix;
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        std::string_view before = rest.substr(0, hash);
        std::size_t blanks_start = before.size();
        if (trimmed(before).empty()) {
            blanks_start = 0;
        } else {
            std::string_view kept = trimmed(before);
            blanks_start = static_cast<std::size_t>(kept.data() - before.data()) + kept.size();
        }
        suffix = rest.substr(blanks_start);
    }
    std::string out(line.substr(0, eq));
    out += "= \"STEPS_COMMANDS\"";
    out += suffix;
    return out;
}

}  // namespace quarn::codex_config
