#include "codex_config/managed_blocks.hpp"

#include <array>
#include <vector>

#include "codex_config/config_text.hpp"
#include "codex_config/toml_lines.hpp"
#include "platform/paths.hpp"

namespace quarn::codex_config {

namespace {

constexpr std::string_view legacy_begin_marker = "# >>> ziviz-orad managed >>>";
constexpr std::string_view legacy_end_marker = "# <<< ziviz-orad managed <<<";
constexpr std::array direct_gateway_prefixes{std::string_view("# >>> quarn direct-gateway"),
                                             std::string_view("# <<< quarn direct-gateway")};
constexpr std::array stripped_key_names{std::string_view("model"), std::string_view("model_provider"),
                                         std::string_view("model_catalog_json")};

bool is_stripped_table(const TomlLineView& line) {
    return line.kind == TomlLineKind::table_header && line.path.size() == 2 && line.path[0] == "model_providers" &&
           (line.path[1] == "quarn" || line.path[1] == "ziviz_orad");
}

// A model, provider or catalog assignment in any table, or one profile's written as a dotted key.
bool is_stripped_key(const TomlLineView& line) {
    if (line.kind != TomlLineKind::assignment) return false;
    auto named = [](std::string_view key) {
        for (auto name : stripped_key_names)
            if (key == name) return true;
        return false;
    };
    if (line.path.size() == 1) return named(line.path[0]);
    // The table and the key together, read in place: "profiles", a profile, a name.
    if (line.table.size() + line.path.size() != 3) return false;
    std::string_view first = line.table.empty() ? line.path.front() : std::string_view(line.table.front());
    return first == "profiles" && named(line.path.back());
}

enum class BlockKind { top, provider, web_search };

struct BlockLine {
    std::string_view line;
    BlockKind kind;
};

bool is_header(std::string_view t) {
    return t.starts_with('[');
}
bool is_blank_or_comment(std::string_view t) {
    return t.empty() || t.starts_with('#');
}

// The trimmed key of an assignment line, or empty when the line has no "=".
std::string_view key_of(std::string_view t) {
    std::size_t eq = t.find('=');
    return eq == std::string_view::npos ? std::string_view() : trimmed(t.substr(0, eq));
}

std::string_view value_of(std::string_view t) {
    std::size_t eq = t.find('=');
    return eq == std::string_view::npos ? std::string_view() : trimmed(t.substr(eq + 1));
}

std::string_view header_name(std::string_view t) {
    std::size_t hash = t.find('#');
    return trimmed(t.substr(0, hash));
}

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
    for (auto w : words)
        if (word == w) return true;
    return false;
}

// The assignments the app puts in a block before any table header of it.
bool is_own_bare_key(BlockKind kind, std::string_view key) {
    constexpr std::array top_keys{std::string_view("model"), std::string_view("model_provider"),
                                  std::string_view("model_catalog_json"), std::string_view("model_reasoning_effort")};
    if (kind == BlockKind::top) return is_one_of(key, top_keys);
    if (kind == BlockKind::web_search) return key == "standalone_web_search";
    return false;
}

// The app trusts only these folders of the home; a project Codex trusted anywhere else is the user's.
bool is_own_project_path(std::string_view quoted_key) {
    constexpr std::array folders{std::string_view("workspace"), std::string_view("Documents"),
                                 std::string_view("Desktop"), std::string_view("Projects")};
    auto path = toml_string_value(quoted_key);
    if (!path) return false;
    std::string_view p = *path;
    std::size_t slash = p.rfind('/');
    return slash != std::string_view::npos && is_one_of(p.substr(slash + 1), folders);
}

// A table inside a block, header line first.
struct Section {
    std::vector<BlockLine> lines;
};

std::vector<std::string_view> assignments(const Section& section) {
    std::vector<std::string_view> out;
    for (std::size_t i = 1; i < section.lines.size(); ++i) {
        auto t = trimmed(section.lines[i].line);
        if (!is_blank_or_comment(t)) out.push_back(t);
    }
    return out;
}

// Tables whose whole content is what the app writes there; Codex writes the same headers with other
// keys or in another order (its own marketplaces list source_type first), and those stay the user's.
bool is_own_whole_table(std::string_view name, const Section& section) {
    auto lines = assignments(section);
    if (name.starts_with("[marketplaces.") && name.ends_with("]")) {
        return lines.size() == 2 && key_of(lines[0]) == "source" && lines[1] == R"(source_type = "local")";
    }
    if (name.starts_with("[plugins.\"") && name.ends_with("\"]")) {
        return lines.size() == 1 && key_of(lines[0]) == "enabled" &&
               (value_of(lines[0]) == "true" || value_of(lines[0]) == "false");
    }
    if (name.starts_with("[projects.") && name.ends_with("]")) {
        auto key = name.substr(10, name.size() - 11);
        return lines.size() == 1 && lines[0] == R"(trust_level = "trusted")" && is_own_project_path(key);
    }
    return false;
}

// Tables the app writes by header, with the keys it puts there; an empty list means every key.
struct OwnTable {
    std::string_view name;
    std::vector<std::string_view> keys;
};

const OwnTable* own_keyed_table(BlockKind kind, std::string_view t) {
    static const std::vector<OwnTable> provider_tables{
        {"[model_providers.quarn]", {}},
        {"[marketplaces.quarn-curated]", {"source", "source_type"}},
        {"[mcp_servers.quarn-automation]", {"command", "args"}},
    };
    static const OwnTable features{"[features]", {"standalone_web_search"}};
    if (kind == BlockKind::web_search) return header_name(t) == features.name ? &features : nullptr;
    if (kind != BlockKind::provider) return nullptr;
    if (t.starts_with(provider_tables[0].name)) return &provider_tables[0];
    for (const auto& table : provider_tables)
        if (header_name(t) == table.name) return &table;
    return nullptr;
}

bool is_own_key(const OwnTable& table, std::string_view t) {
    if (table.keys.empty()) return true;
    auto key = key_of(t);
    for (auto k : table.keys)
        if (key == k) return true;
    return false;
}

// What in a closed block the app did not write, in its order: bare assignments, foreign tables whole,
// and foreign keys of the app's tables under a copy of their header.
std::vector<std::string_view> foreign_lines(const std::vector<BlockLine>& block) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    for (; i < block.size() && !is_header(trimmed(block[i].line)); ++i) {
        auto t = trimmed(block[i].line);
        if (!is_blank_or_comment(t) && !is_own_bare_key(block[i].kind, key_of(t))) out.push_back(block[i].line);
    }
    while (i < block.size()) {
        Section section;
        section.lines.push_back(block[i++]);
        for (; i < block.size() && !is_header(trimmed(block[i].line)); ++i) section.lines.push_back(block[i]);

        auto header = section.lines.front();
        auto t = trimmed(header.line);
        if (header.kind == BlockKind::provider && is_own_whole_table(header_name(t), section)) continue;
        if (const OwnTable* own = own_keyed_table(header.kind, t)) {
            bool header_copied = false;
            for (std::size_t k = 1; k < section.lines.size(); ++k) {
                auto kt = trimmed(section.lines[k].line);
                if (is_blank_or_comment(kt) || is_own_key(*own, kt)) continue;
                if (!header_copied) out.push_back(header.line);
                header_copied = true;
                out.push_back(section.lines[k].line);
            }
            continue;
        }
        for (const auto& line : section.lines) out.push_back(line.line);
    }
    return out;
}

class Stripper {
public:
    Stripper(std::string_view text, ModelKeys model_keys) : lines_(split_lines(text)), model_keys_(model_keys) {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            auto t = trimmed(lines_[i]);
            if (t == top_end_marker || t == provider_end_marker) last_managed_end_ = i;
            if (t == web_search_end_marker) last_web_search_end_ = i;
        }
    }

    std::string run() {
        for (std::size_t i = 0; i < lines_.size(); ++i) step(i);
        // Only a matched begin opens a block, so every block is closed by now.
        return join_lines(kept_);
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    void step(std::size_t i) {
        auto line = lines_[i];
        auto t = trimmed(line);
        if (t == web_search_begin_marker) {
            if (matched(last_web_search_end_, i)) in_web_search_ = true;
            return;
        }
        if (t == web_search_end_marker) {
            in_web_search_ = false;
            flush_block();
            return;
        }
        if (in_web_search_) {
            block_.push_back({line, BlockKind::web_search});
            return;
        }
        if (t == top_begin_marker || t == provider_begin_marker) {
            if (matched(last_managed_end_, i)) {
                in_managed_ = true;
                managed_kind_ = t == top_begin_marker ? BlockKind::top : BlockKind::provider;
            }
            return;
        }
        if (t == top_end_marker || t == provider_end_marker) {
            in_managed_ = false;
            flush_block();
            return;
        }
        if (in_managed_) {
            block_.push_back({line, managed_kind_});
            return;
        }
        outside(line, t);
    }

    static bool matched(std::size_t last_end, std::size_t i) { return last_end != none && last_end > i; }

    void flush_block() {
        if (in_web_search_ || in_managed_) return;
        auto foreign = foreign_lines(block_);
        block_.clear();
        for (auto line : foreign) outside(line, trimmed(line));
    }

    void outside(std::string_view line, std::string_view t) {
        if (t == legacy_begin_marker || t == legacy_end_marker) return;
        for (auto prefix : direct_gateway_prefixes)
            if (t.starts_with(prefix)) return;
        TomlLineView toml = reader_.read(line);
        if (is_stripped_table(toml)) {
            in_stripped_table_ = true;
            return;
        }
        if (in_stripped_table_ && !toml.is_header()) return;
        in_stripped_table_ = false;
        if (toml.kind == TomlLineKind::continuation && in_stripped_value_) return;
        in_stripped_value_ = model_keys_ == ModelKeys::drop && is_stripped_key(toml);
        if (in_stripped_value_) return;
        kept_.push_back(line);
    }

    std::vector<std::string_view> lines_;
    std::vector<std::string_view> kept_;
    std::vector<BlockLine> block_;
    std::size_t last_managed_end_ = none;
    std::size_t last_web_search_end_ = none;
    bool in_web_search_ = false;
    bool in_managed_ = false;
    BlockKind managed_kind_ = BlockKind::top;
    ModelKeys model_keys_;
    TomlLineReader reader_;
    bool in_stripped_table_ = false;
    bool in_stripped_value_ = false;
};

}  // namespace

std::string strip_managed(std::string_view text, ModelKeys model_keys) {
    return Stripper(text, model_keys).run();
}

std::string strip_toml_table(std::string_view text, std::string_view header) {
    auto wanted = toml_header_path(header);
    bool wanted_array = trimmed(header).starts_with("[[");
    std::vector<std::string_view> kept;
    bool in_table = false;
    TomlLineReader reader;
    for (auto line : split_lines(text)) {
        TomlLine toml = reader.next(line);
        bool same = wanted ? toml.is_header() && toml.path == *wanted &&
                                 (toml.kind == TomlLineKind::array_header) == wanted_array
                           : trimmed(line) == header;
        if (same || (in_table && !toml.is_header())) {
            in_table = true;
            continue;
        }
        in_table = false;
        kept.push_back(line);
    }
    return join_lines(kept);
}

std::optional<std::filesystem::path> codex_config_path() {
    auto folder = shell::codex_home();
    if (!folder) return std::nullopt;
    return *folder / "config.toml";
}

std::optional<std::filesystem::path> auth_json_path() {
    auto folder = shell::codex_home();
    if (!folder) return std::nullopt;
    return *folder / "auth.json";
}

}  // namespace quarn::codex_config
