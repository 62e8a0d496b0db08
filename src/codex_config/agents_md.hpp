// agents_md.hpp — AGENTS.md in the Codex home: our marked block beside the user's own text.
// The block is the span from the first begin marker to the first end marker; everything else is the
// user's. Work is on bytes (the markers are ASCII), so a file that is not UTF-8 keeps its bytes. Every
// read-modify-write of the file holds one process-wide lock that nests no other, and replaces the file
// through a temporary sibling and a rename at a symlink's target, so a reader never sees half a file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

inline constexpr std::string_view agents_begin_marker = "<!-- >>> quarn managed (AGENTS.md) >>> -->";
inline constexpr std::string_view agents_end_marker = "<!-- <<< quarn managed (AGENTS.md) <<< -->";
inline constexpr std::string_view agents_no_home = "无法解析 HOME";
inline constexpr std::string_view prefs_sync_marker_name = ".quarn-prefs-sync.json";

// Byte offsets of the block: from the first byte of the begin marker to just after the end marker.
struct AgentsBlockSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The block, when both markers occur and the first end marker does not stand before the first begin
// marker.
std::optional<AgentsBlockSpan> find_agents_block(std::string_view text);

// The text before the block joined directly to the text after it; the whole text without a block.
std::string strip_agents_block(std::string_view text);

// The text between the markers, trimmed of Unicode white space; none without a block.
std::optional<std::string> agents_block_content(std::string_view text);

// AGENTS.md in the Codex home; none without a Codex home.
std::optional<std::filesystem::path> agents_md_path();

// .quarn-prefs-sync.json in the Codex home; none without a Codex home.
std::optional<std::filesystem::path> prefs_sync_marker_path();

// The file's bytes; none when it does not exist; any other failure is the system's text.
[[nodiscard]] Result<std::optional<std::string>> read_agents_md(const std::filesystem::path& path);

// The block's content; none without a Codex home, a readable file or a block.
std::optional<std::string> get_agents_md();

// Replaces the block with `content` (trimmed; empty removes the block) and keeps the user's text.
// Answers "AGENTS.md 已更新 → <path>". A file that exists but cannot be read is an error and stays.
[[nodiscard]] Result<std::string> set_agents_md(std::string_view content);

// Replaces the user's text with `content` (trimmed) and keeps the block, which then stands first.
[[nodiscard]] Result<void> set_agents_md_user_content(std::string_view content);

}  // namespace quarn::codex_config
