// voice_block.hpp — the marked block at the very top of Codex's config.toml that points Codex's realtime
// traffic at the running sidecar: built, checked, written through a temporary sibling and removed.
// No state and no lock of its own: callers order the writes (PROCESS, WORKSPACE_SELECTION).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::voice {

inline constexpr std::string_view voice_begin_marker = "# >>> quarn managed (voice sidecar) >>>";
inline constexpr std::string_view voice_end_marker = "# <<< quarn managed (voice sidecar) <<<";

// The text without the block; a nested, unopened or unclosed block is refused, never rewritten.
[[nodiscard]] Result<std::string> strip_voice_block(std::string_view text);

// The block for these URLs followed by the rest of `current` unchanged, checked as TOML.
[[nodiscard]] Result<std::string> config_text(std::string_view current, std::string_view backend_base_url,
                                              std::string_view local_base_url);

// The file's text; a missing file reads as empty.
[[nodiscard]] Result<std::string> read_config(const std::filesystem::path& path);

// Replaces the file through config.voice-<pid>.tmp beside it (mode 0600) and a rename.
[[nodiscard]] Result<void> atomic_write(const std::filesystem::path& path, std::string_view text);

// Both write only when the text changes.
[[nodiscard]] Result<void> apply_config(const std::filesystem::path& path, std::string_view backend_base_url,
                                        std::string_view local_base_url);
[[nodiscard]] Result<void> remove_config(const std::filesystem::path& path);

}  // namespace quarn::voice
