#include "codex_config/web_search_pass.hpp"

#include <vector>

#include "codex_config/config_text.hpp"
#include "codex_config/managed_blocks.hpp"
#include "codex_config/toml_lines.hpp"

namespace quarn::codex_config {

namespace {

constexpr std::string_view switch_line = "standalone_web_search = true";

}  // namespace

WebSearchPassResult web_search_pass(std::string_view text) {
    std::vector<std::string_view> out;
    bool in_features = false, placed = false, features_seen = false, dropping = false;
    auto emit_block = [&] {
        out.push_back(web_search_begin_marker);
        out.push_back(switch_line);
        out.push_back(web_search_end_marker);
    };
    // At the end of the table, before its trailing blank lines: where the next render, which no longer
    // sees the user's key, puts the block too.
    auto emit_block_last = [&] {
        std::size_t at = out.size();
        while (at > 0 && trimmed(out[at - 1]).empty()) --at;
        std::vector<std::string_view> blanks(out.begin() + static_cast<std::ptrdiff_t>(at), out.end());
        out.resize(at);
        emit_block();
        out.insert(out.end(), blanks.begin(), blanks.end());
    };
    TomlLineReader reader;
    for (auto line : split_lines(text)) {
        TomlLine toml = reader.next(line);
        if (toml.is_header()) {
            if (in_features && !placed) emit_block_last();
            in_features = toml.kind == TomlLineKind::table_header && toml.path == TomlPath{"features"};
            features_seen = features_seen || in_features;
            placed = false;
            out.push_back(line);
            continue;
        }
        if (toml.kind == TomlLineKind::continuation && dropping) continue;
        dropping = false;
        if (in_features && toml.kind == TomlLineKind::assignment && toml.path == TomlPath{"standalone_web_search"}) {
            if (!placed) emit_block();
            placed = dropping = true;
            continue;
        }
        // Features set by dotted keys at the top already define the table; a second [features] would not load.
        if (toml.kind == TomlLineKind::assignment && toml.table.empty() && !toml.path.empty() &&
            toml.path[0] == "features")
            features_seen = true;
        out.push_back(line);
    }
    if (in_features && !placed) emit_block_last();
    return {join_lines(out), features_seen};
}

std::string standalone_web_search_block() {
    std::string block;
    for (auto line : {web_search_begin_marker, std::string_view("[features]"), switch_line, web_search_end_marker}) {
        block += line;
        block += '\n';
    }
    return block;
}

}  // namespace quarn::codex_config
