// linked_replace.hpp — replacing a small file of Codex's whole, at the end of its symlinks.
// Private to this subsystem. The bytes go to a temporary sibling of the link's final target, which is
// then renamed over it: a reader sees the old file or the new one, never a part, and a linked file
// stays linked. An existing file keeps its permission bits.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::codex_config {

// The path a chain of symlinks ends at (the path itself when it is no link); a chain that does not
// end within 40 links fails as a loop.
[[nodiscard]] Result<std::filesystem::path> link_target(const std::filesystem::path& path);

// Fails with the system's text; the temporary file is removed again on every failure.
[[nodiscard]] Result<void> replace_through_link(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quarn::codex_config
