#include "codex_config/desktop_pass.hpp"

#include <optional>
#include <vector>

#include "codex_config/config_text.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/toml_assignment.hpp"
#include "codex_config/toml_lines.hpp"

namespace quarn::codex_config {

namespace {

constexpr std::string_view detail_key = "conversationDetailMode";
constexpr std::string_view top_detail_line = "desktop.conversationDetailMode = \"STEPS_COMMANDS\"";

// The value text of an assignment line: everything after its key's "=", trimmed.
std::string_view value_text(std::string_view line) {
    std::string_view rest = trimmed_start(line);
    if (!parse_toml_key(rest)) return {};
    rest = trimmed_start(rest);
    return rest.starts_with('=') ? trimmed(rest.substr(1)) : std::string_view();
}

bool reads_prose(std::string_view line) {
    return toml_string_value(value_text(line)) == "STEPS_PROSE";
}

}  // namespace

std::string desktop_pass(std::string_view text) {
    std::vector<std::string> out;
    bool at_top = true, in_desktop = false, found = false, desktop_seen = false;
    // Dotted `desktop.…` keys at the top define the table already: a [desktop] header after them would
    // define it twice, so a missing key goes after the last of them instead.
    std::optional<std::size_t> last_top_dotted;
    auto emit_line = [&](std::string_view line) { out.emplace_back(line); };
    auto emit_value = [&](std::string_view line) {
        if (reads_prose(line))
            out.push_back(replace_toml_assignment_value(line));
        else
            emit_line(line);
    };

    TomlLineReader reader;
    for (auto line : split_lines(text)) {
        TomlLine toml = reader.next(line);
        if (toml.is_header()) {
            if (in_desktop && !found) {
                emit_line(desktop_detail_line);
                found = true;
            }
            if (toml.kind == TomlLineKind::table_header && toml.path == TomlPath{"desktop"}) {
                in_desktop = desktop_seen = true;
                found = false;
            } else {
                in_desktop = false;
            }
            emit_line(line);
            at_top = false;
            continue;
        }
        bool assignment = toml.kind == TomlLineKind::assignment;
        if (in_desktop && assignment && toml.path == TomlPath{std::string(detail_key)}) {
            found = true;
            emit_value(line);
            continue;
        }
        if (at_top && assignment && !toml.path.empty() && toml.path[0] == "desktop") {
            desktop_seen = true;
            if (toml.path == TomlPath{"desktop", std::string(detail_key)}) {
                found = true;
                emit_value(line);
                continue;
            }
            // An inline table holds whatever mode the user chose; nothing is added beside it.
            if (toml.path.size() == 1) found = true;
            emit_line(line);
            last_top_dotted = out.size();
            continue;
        }
        emit_line(line);
    }

    if (in_desktop && !found) emit_line(desktop_detail_line);
    if (desktop_seen && !found && last_top_dotted)
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(*last_top_dotted), std::string(top_detail_line));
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
