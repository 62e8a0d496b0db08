// store_paths.hpp — where the automation store lives in the Codex home, and which ids may name a folder.
// Paths are joined and cleaned by their text alone, never by looking at the disk.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::automation {

// Repeated separators collapsed, "." dropped, ".." folded against the element before it (and dropped
// right after the root), no trailing separator; the empty path cleans to ".".
std::string clean_path(std::string_view path);

// Non-empty parts joined by "/" and cleaned; all parts empty gives "".
std::string join_path(std::initializer_list<std::string_view> parts);

// <codex home>/sqlite/codex-dev.db and <codex home>/automations.
std::string database_path(std::string_view codexHome);
std::string automations_dir(std::string_view codexHome);

// An id names a folder: it must be one plain path component (not empty, ".", "..", no "/" or NUL).
[[nodiscard]] Result<void> check_path_component(std::string_view id);

// The longest folder name most file systems take.
inline constexpr std::size_t max_id_bytes = 255;

// An id that may be written: one plain path component, at most max_id_bytes, valid UTF-8 (the file's
// text form could not show other bytes). Deleting asks only for the path component, so that rows
// written before these limits can still be removed.
[[nodiscard]] Result<void> check_id(std::string_view id);

}  // namespace quarn::automation
