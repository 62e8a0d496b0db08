/*
 * Tests the two text tools behind careful config edits: a three-way merge by lines, and a
 * classifier that gives each TOML line a kind and a parsed key path. The merge knows nothing of
 * TOML and is judged by its resulting text alone, while the classifier has to carry state from
 * line to line to tell a header from the inside of a multi-line value.
 */
#include "codex_config/line_merge.hpp"

#include <gmock/gmock.h>

#include "codex_config/toml_lines.hpp"

using namespace quarn;
using codex_config::merge_lines;
using codex_config::TomlLineKind;
using codex_config::TomlPath;

TEST(LineMerge, BothSidesChangesMeetWhereTheyTouchDifferentLines) {
    struct Case {
        const char* what;
        std::string base, ours, theirs;
        // nullopt stands for a conflict, which is left to the caller; no side is preferred.
        std::optional<std::string> merged;
    };
    // Line breaks follow ours: with CRLF there, the added c arrives as c\r\n, and a final break
    // appears only if ours has one. From k = 1, changes to 2 and to 3 conflict, while a change to
    // 2 on both sides gives 2 once. Where both add at the same place, our lines come first.
    const Case cases[] = {
        {"nothing changed", "a\nb", "a\nb\n", "a\nb", "a\nb\n"},
        {"only ours changed", "a\nb", "x = 1\na\nb\n", "a\nb", "x = 1\na\nb\n"},
        {"only theirs changed", "a\nb", "a\nb\n", "a\nb\nc", "a\nb\nc\n"},
        {"apart", "top\na\nb\nc", "top\na\nmine\nb\nc\n", "top\na\nb\nc\nadded", "top\na\nmine\nb\nc\nadded\n"},
        {"theirs added after a region ours replaced", "a\n[desktop]\nk = 1", "a\nold = 2\n",
         "a\n[desktop]\nk = 1\n[new]\nx = 1", "a\nold = 2\n[new]\nx = 1\n"},
        {"ours keeps its CRLF, their lines take it", "a\nb", "a\r\nb\r\n", "a\nb\nc", "a\r\nb\r\nc\r\n"},
        {"both added at the same place: ours first", "a", "a\nb", "a\nc", "a\nb\nc"},
        {"ours without a final break", "a\nb", "a\nb", "a\nb\nc", "a\nb\nc"},
        {"the same line changed both ways", "a\nk = 1\nz", "a\nk = 2\nz\n", "a\nk = 3\nz", std::nullopt},
        {"the same change on both sides", "a\nk = 1", "a\nk = 2\n", "a\nk = 2", "a\nk = 2\n"},
        {"empty original", "[desktop]\nk = 1", "", "[desktop]\nk = 1\n[mcp]\nc = 1", "[mcp]\nc = 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(merge_lines(c.base, c.ours, c.theirs), c.merged);
    }
}

TEST(TomlLines, HeadersAndKeysByTheirParsedPath) {
    struct Case {
        const char* line;
        TomlLineKind kind;
        TomlPath path;
    };
    const Case cases[] = {
        {"[ desktop ]  # app", TomlLineKind::table_header, {"desktop"}},
        {"[mcp_servers.\"x.y\".'env']", TomlLineKind::table_header, {"mcp_servers", "x.y", "env"}},
        {"[[skills]]", TomlLineKind::array_header, {"skills"}},
        {"\t\"model\"\t=\"a\"", TomlLineKind::assignment, {"model"}},
        {"desktop . \"conversationDetailMode\"= 1", TomlLineKind::assignment, {"desktop", "conversationDetailMode"}},
        {"\"a\\u0062\" = 1", TomlLineKind::assignment, {"ab"}},
        {"[features] x", TomlLineKind::other, {}},
        {"model", TomlLineKind::other, {}},
        {"  # [desktop]", TomlLineKind::comment, {}},
        {"", TomlLineKind::blank, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto lines = codex_config::classify_toml_lines(c.line);
        // Empty text has no lines at all, so its row ends after this count.
        ASSERT_EQ(lines.size(), std::string_view(c.line).empty() ? 0u : 1u);
        if (lines.empty()) continue;
        EXPECT_EQ(lines[0].kind, c.kind);
        EXPECT_EQ(lines[0].path, c.path);
    }
    // Lines inside multi-line strings and arrays continue their value.
    auto lines = codex_config::classify_toml_lines(
        "a = \"\"\"\n[x]\nb = \\\"\"\"\"\nc = [\n  \"]\", # ]\n]\n[t]\nd = '''q'''");
    // The text has eight lines. [x] stands inside the """ string, and in \"""" the first quote is
    // escaped, so the other three close it. In the array, the brackets within the string and the
    // comment do not close it; only the one on its own line does.
    std::vector<TomlLineKind> kinds;
    for (const auto& l : lines) kinds.push_back(l.kind);
    EXPECT_THAT(kinds, ::testing::ElementsAre(TomlLineKind::assignment, TomlLineKind::continuation,
                                              TomlLineKind::continuation, TomlLineKind::assignment,
                                              TomlLineKind::continuation, TomlLineKind::continuation,
                                              TomlLineKind::table_header, TomlLineKind::assignment));
    // path holds the key as written on the line; full_key() puts the path of the table above in
    // front, giving t, d.
    EXPECT_EQ(lines.back().full_key(), (TomlPath{"t", "d"}));
}
