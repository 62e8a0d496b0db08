// toml_lines.hpp — what each line of a TOML text is, read the way a TOML parser reads it: table headers
// and keys by their parsed path (any quoting, blanks or trailing comment), and the lines that continue a
// multi-line value, so a "[" or "model =" inside a string or an array is never taken for a header or key.
// Pure text work: the lines stay as written.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::codex_config {

using TomlPath = std::vector<std::string>;

enum class TomlLineKind {
    blank,
    comment,
    table_header,   // [a.b]
    array_header,   // [[a.b]]
    assignment,     // a.b = value (its first line)
    continuation,   // a later line of a multi-line value
    other,          // anything a parser would refuse
};

struct TomlLine {
    TomlLineKind kind = TomlLineKind::other;
    TomlPath path{};   // the header's path, or the assignment's key as written (relative to its table)
    TomlPath table{};  // the table the line stands in (for a header: its own path)

    bool is_header() const { return kind == TomlLineKind::table_header || kind == TomlLineKind::array_header; }
    // The table path followed by the key: where an assignment puts its value.
    TomlPath full_key() const;
};

// A line as `TomlLine` tells it, in the reader's own buffers and the line's text: valid until the next
// line is read.
struct TomlLineView {
    TomlLineKind kind = TomlLineKind::other;
    std::span<const std::string_view> path{};
    std::span<const std::string> table{};

    bool is_header() const { return kind == TomlLineKind::table_header || kind == TomlLineKind::array_header; }
};

// The parts of a dotted key: views into the line, or into `decoded` for a quoted part with escapes.
struct TomlKeyParts {
    std::vector<std::string_view> parts;
    std::deque<std::string> decoded;  // grows without moving what the parts view
    std::size_t size = 0;

    std::span<const std::string_view> view() const { return {parts.data(), size}; }
};

// Reads a text line by line, keeping what a multi-line string or array left open.
class TomlLineReader {
public:
    TomlLine next(std::string_view line);
    // The same reading without a copy of the paths: a long text costs no allocation per line.
    TomlLineView read(std::string_view line);

private:
    void scan_value(std::string_view text);
    bool open() const { return in_basic_ || in_literal_ || depth_ > 0; }

    TomlKeyParts key_{};
    TomlPath table_{};
    bool in_basic_ = false;    // inside """ … """
    bool in_literal_ = false;  // inside ''' … '''
    int depth_ = 0;            // open [ and { of a value
};

// Every line of `text` (split as in config_text.hpp), classified.
std::vector<TomlLine> classify_toml_lines(std::string_view text);

// The key at the start of `text` (bare, quoted, dotted, blanks around the dots); `text` is advanced past it.
std::optional<TomlPath> parse_toml_key(std::string_view& text);

// The path of one line read on its own as a table header ([a] or [[a]], comment allowed), or none.
std::optional<TomlPath> toml_header_path(std::string_view line);

// The key of one line read on its own as an assignment, or none.
std::optional<TomlPath> toml_assignment_key(std::string_view line);

bool path_starts_with(const TomlPath& path, const TomlPath& prefix);

}  // namespace quarn::codex_config
