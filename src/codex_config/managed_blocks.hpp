// managed_blocks.hpp — the marked blocks the app writes into Codex's config.toml, and taking them
// out again so that only the user's own text is left.
// Everything here is pure text work: no I/O, no locks, no errors.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::codex_config {

inline constexpr std::string_view top_begin_marker = "# >>> quarn managed (top) >>>";
inline constexpr std::string_view top_end_marker = "# <<< quarn managed (top) <<<";
inline constexpr std::string_view provider_begin_marker = "# >>> quarn managed (provider) >>>";
inline constexpr std::string_view provider_end_marker = "# <<< quarn managed (provider) <<<";
inline constexpr std::string_view web_search_begin_marker = "# >>> quarn managed (standalone web search) >>>";
inline constexpr std::string_view web_search_end_marker = "# <<< quarn managed (standalone web search) <<<";

enum class ModelKeys { drop, keep };

// The user's text: the managed blocks and every older form the app once wrote are gone, and (unless
// kept) so are the `model`, `model_provider` and `model_catalog_json` assignments wherever they stand,
// found by their parsed key. Tables and keys that Codex itself added inside a block are kept, moved
// right after it. A begin marker with no end marker after it is a stray line: only that line goes.
std::string strip_managed(std::string_view text, ModelKeys model_keys = ModelKeys::drop);

// The text without each table whose header names the same table as `header` (its parsed path, so any
// quoting, blanks or comment), up to the next header.
std::string strip_toml_table(std::string_view text, std::string_view header);

// The string a TOML value text (or a quoted key) denotes; none for anything that is not one string,
// optionally followed by a comment.
std::optional<std::string> toml_string_value(std::string_view value_text);

// config.toml in the Codex home folder; none without one.
std::optional<std::filesystem::path> codex_config_path();

// auth.json in the Codex home folder; none without one.
std::optional<std::filesystem::path> auth_json_path();

}  // namespace quarn::codex_config
