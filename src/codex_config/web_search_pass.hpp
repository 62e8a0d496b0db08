// web_search_pass.hpp — turning on Codex's standalone web search for the versions that have it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::codex_config {

inline constexpr std::string_view web_search_min_version = "0.153.4";

// On for a well-formed version ("v" allowed in front, every dotted part a decimal number) that is
// not older than the first Codex with the switch; off for anything else, missing included.
bool web_search_switch(std::optional<std::string_view> codex_version);

// The switch for the Codex app installed now.
bool installed_codex_web_search_switch();

struct WebSearchPassResult {
    std::string text;
    bool user_has_features_table = false;
};

// Puts the web-search block into each [features] table: in place of the first
// `standalone_web_search` assignment there (later ones go), else as the table's last lines.
WebSearchPassResult web_search_pass(std::string_view text);

// The block the writer adds, each line ended by LF, when the user's text has no [features] table.
std::string standalone_web_search_block();

}  // namespace quarn::codex_config
