#include "codex_config/desktop_pass.hpp"

#include <optional>
#include <vector>

#include "codex_config/config_text.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/toml_assignment.hpp"

namespace quarn::codex_config {

namespace {

constexpr std::string_view detail_key = "conversationDetailMode";

struct Assignment {
    std::string_view key;
    std::string_view value;
};

// Key and value of a trimmed line, split at its first "="; none without "=" or with an empty key.
std::optional<Assignment> split_assignment(std::string_view t) {
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    auto key = trimmed(t.substr(0, eq));
    if (key.empty()) return std::nullopt;
    return Assignment{key, trimmed(t.substr(eq + 1))};
}

bool reads_prose(std::string_view value) {
    return toml_string_value(value) == "STEPS_PROSE";
}

}  // namespace

std::string desktop_pass(std::string_view text) {
    std::vector<std::string> out;
    bool at_top = true, in_desktop = false, found = false, desktop_seen = false;
    auto emit_line = [&](std::string_view line) { out.emplace_back(line); };
    auto emit_value = [&](std::string_view line, std::string_view value) {
        if (reads_prose(value))
            out.push_back(replace_toml_assignment_value(line));
        else
            emit_line(line);
    };

    for (auto line : split_lines(text)) {
        auto t = trimmed(line);
        if (t.starts_with('[')) {
            if (in_desktop && !found) {
                emit_line(desktop_detail_line);
                found = true;
            }
            auto name = trimmed(t.substr(0, t.find('#')));
            if (name == "[desktop]" || name == R"(["desktop"])") {
                in_desktop = desktop_seen = true;
                found = false;
            } else {
                in_desktop = false;
            }
            emit_line(line);
            at_top = false;
            continue;
        }
        auto assignment = split_assignment(t);
        if (in_desktop && assignment &&
            (assignment->key == detail_key || toml_string_value(assignment->key) == detail_key)) {
            found = true;
            emit_value(line, assignment->value);
            continue;
        }
        if (at_top && assignment && assignment->key == "desktop.conversationDetailMode") {
            found = desktop_seen = true;
            emit_value(line, assignment->value);
            continue;
        }
        emit_line(line);
    }

    if (in_desktop && !found) emit_line(desktop_detail_line);
    if (!desktop_seen) {
        if (!out.empty() && !out.back().empty()) emit_line("");
        emit_line("[desktop]");
        emit_line(desktop_detail_line);
    }
    std::string joined;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += out[i];
    }
    if (!text.empty() && text.ends_with('\n')) joined += '\n';
    return joined;
}

}  // namespace quarn::codex_config
