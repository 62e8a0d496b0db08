#include "codex_config/toml_lines.hpp"

#include "codex_config/config_text.hpp"
#include "codex_config/managed_blocks.hpp"

namespace quarn::codex_config {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

void skip_blanks(std::string_view& text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
}

bool is_bare_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_value_syntax(char c) {
    return c == '#' || c == '"' || c == '\'' || c == '[' || c == ']' || c == '{' || c == '}';
}

// The end of a one-line basic string starting at `open` (the quote), or npos.
std::size_t basic_string_end(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == '"') return i;
    }
    return std::string_view::npos;
}

// Part `index` of a key, viewed in `text` or, for a basic string, decoded into the parts' own text;
// `text` is advanced past it.
bool simple_key(std::string_view& text, TomlKeyParts& parts, std::size_t index) {
    std::string_view& key = parts.parts[index];
    if (text.empty()) return false;
    if (text.front() == '"') {
        std::size_t end = basic_string_end(text, 0);
        if (end == std::string_view::npos) return false;
        auto value = toml_string_value(text.substr(0, end + 1));
        if (!value) return false;
        if (parts.decoded.size() <= index) parts.decoded.resize(index + 1);
        parts.decoded[index] = std::move(*value);
        key = parts.decoded[index];
        text.remove_prefix(end + 1);
        return true;
    }
    if (text.front() == '\'') {
        std::size_t end = text.find('\'', 1);
        if (end == std::string_view::npos) return false;
        key = text.substr(1, end - 1);
        text.remove_prefix(end + 1);
        return true;
    }
    std::size_t n = 0;
    while (n < text.size() && is_bare_key_char(text[n])) ++n;
    if (n == 0) return false;
    key = text.substr(0, n);
    text.remove_prefix(n);
    return true;
}

// The key at the start of `text`, into `key`; `text` is advanced past it only when there is one.
bool parse_key(std::string_view& text, TomlKeyParts& key) {
    std::string_view rest = text;
    key.size = 0;
    for (;;) {
        skip_blanks(rest);
        if (key.size == key.parts.size()) key.parts.emplace_back();
        if (!simple_key(rest, key, key.size)) {
            key.size = 0;
            return false;
        }
        ++key.size;
        std::string_view after = rest;
        skip_blanks(after);
        if (after.empty() || after.front() != '.') break;
        after.remove_prefix(1);
        rest = after;
    }
    text = rest;
    return true;
}

// Only blanks and an optional comment are left.
bool rest_is_empty(std::string_view text) {
    skip_blanks(text);
    return text.empty() || text.front() == '#';
}

// The path of a header line ([a] or [[a]], comment allowed), into `key`.
bool header_key(std::string_view line, TomlKeyParts& key) {
    std::string_view text = trimmed_start(line);
    bool array = text.starts_with("[[");
    if (!text.starts_with('[')) return false;
    text.remove_prefix(array ? 2 : 1);
    if (!parse_key(text, key)) return false;
    skip_blanks(text);
    std::string_view close = array ? "]]" : "]";
    if (!text.starts_with(close) || !rest_is_empty(text.substr(close.size()))) {
        key.size = 0;
        return false;
    }
    return true;
}

template <typename Part>
TomlPath to_path(std::span<const Part> parts) {
    return {parts.begin(), parts.end()};
}

}  // namespace

std::optional<TomlPath> parse_toml_key(std::string_view& text) {
    TomlKeyParts key;
    if (!parse_key(text, key)) return std::nullopt;
    return to_path(key.view());
}

std::optional<TomlPath> toml_header_path(std::string_view line) {
    TomlKeyParts key;
    if (!header_key(line, key)) return std::nullopt;
    return to_path(key.view());
}

std::optional<TomlPath> toml_assignment_key(std::string_view line) {
    std::string_view text = trimmed_start(line);
    auto path = parse_toml_key(text);
    if (!path) return std::nullopt;
    skip_blanks(text);
    if (!text.starts_with('=')) return std::nullopt;
    return path;
}

TomlPath TomlLine::full_key() const {
    TomlPath key = table;
    key.insert(key.end(), path.begin(), path.end());
    return key;
}

bool path_starts_with(const TomlPath& path, const TomlPath& prefix) {
    if (prefix.size() > path.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (path[i] != prefix[i]) return false;
    return true;
}

void TomlLineReader::scan_value(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (in_basic_ || in_literal_) {
            std::string_view close = in_basic_ ? "\"\"\"" : "'''";
            char quote = close[0];
            bool closed = false;
            for (; i < text.size(); ++i) {
                if (in_basic_ && text[i] == '\\') {
                    ++i;
                    continue;
                }
                if (text.substr(i).starts_with(close)) {
                    i += 3;
                    // Up to two more quotes still belong to the string's content.
                    for (int extra = 0; extra < 2 && i < text.size() && text[i] == quote; ++extra) ++i;
                    closed = true;
                    break;
                }
            }
            if (!closed) return;
            in_basic_ = in_literal_ = false;
            continue;
        }
        // Only these bytes change what the value holds; the rest are passed in one go.
        while (i < text.size() && !is_value_syntax(text[i])) ++i;
        if (i == text.size()) return;
        std::string_view rest = text.substr(i);
        char c = text[i];
        if (c == '#') return;
        if (rest.starts_with("\"\"\"")) {
            in_basic_ = true;
            i += 3;
        } else if (rest.starts_with("'''")) {
            in_literal_ = true;
            i += 3;
        } else if (c == '"') {
            std::size_t end = basic_string_end(text, i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '\'') {
            std::size_t end = text.find('\'', i + 1);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            if (c == '[' || c == '{') ++depth_;
            if ((c == ']' || c == '}') && depth_ > 0) --depth_;
            ++i;
        }
    }
}

TomlLine TomlLineReader::next(std::string_view line) {
    TomlLineView view = read(line);
    return {view.kind, to_path(view.path), to_path(view.table)};
}

TomlLineView TomlLineReader::read(std::string_view line) {
    key_.size = 0;
    if (open()) {
        scan_value(line);
        return {TomlLineKind::continuation, {}, table_};
    }
    std::string_view t = trimmed(line);
    if (t.empty()) return {TomlLineKind::blank, {}, table_};
    if (t.starts_with('#')) return {TomlLineKind::comment, {}, table_};
    if (t.starts_with('[')) {
        if (!header_key(t, key_)) return {TomlLineKind::other, {}, table_};
        std::span<const std::string_view> path = key_.view();
        table_.assign(path.begin(), path.end());
        auto kind = t.starts_with("[[") ? TomlLineKind::array_header : TomlLineKind::table_header;
        return {kind, path, table_};
    }
    // The line from where its trim starts: trimmed_start(line) without reading the blanks again.
    std::string_view text = line.substr(static_cast<std::size_t>(t.data() - line.data()));
    bool key = parse_key(text, key_);
    skip_blanks(text);
    if (!key || !text.starts_with('=')) {
        key_.size = 0;
        return {TomlLineKind::other, {}, table_};
    }
    text.remove_prefix(1);
    scan_value(text);
    return {TomlLineKind::assignment, key_.view(), table_};
}

std::vector<TomlLine> classify_toml_lines(std::string_view text) {
    TomlLineReader reader;
    std::vector<TomlLine> out;
    for (auto line : split_lines(text)) out.push_back(reader.next(line));
    return out;
}

}  // namespace quarn::codex_config
