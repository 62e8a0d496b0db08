// line_merge.hpp — a three-way merge of texts by lines, for giving a file back: what changed from
// `base` to `ours` and what changed from `base` to `theirs` are both applied, as long as they touch
// different lines. Lines compare without their line break (so a CRLF text meets an LF one); lines of
// `ours` keep their own bytes, and lines that come only from `theirs` take the line break `ours` uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::codex_config {

// None when both sides changed the same lines differently.
std::optional<std::string> merge_lines(std::string_view base, std::string_view ours, std::string_view theirs);

}  // namespace quarn::codex_config
