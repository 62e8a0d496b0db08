// files.hpp — the few file-system steps of the store, each naming the call and path in its error.
#pragma once

#include <sys/types.h>
#include <string>

#include "platform/base/result.hpp"

namespace quarn::automation::files {

enum class Presence { exists, missing, unknown };

// Whether a path exists; `unknown` (with `error` set) when the lookup fails for another reason.
Presence look_up(const std::string& path, std::string* error = nullptr);

// Creates the folder and every missing folder above it with `mode` (reduced by the umask); folders
// that exist are left alone. "mkdir PATH: cause" when a step fails or a non-folder is in the way.
[[nodiscard]] Result<void> make_folders(const std::string& path, mode_t mode);

// Replaces the file's whole content through a temporary sibling with a unique name and a rename, so
// readers see the old or the new text, never a part. A new file gets 0644 (reduced by the umask), an
// existing one keeps its mode. The temporary file is removed on failure.
[[nodiscard]] Result<void> replace_file(const std::string& path, std::string_view contents);

// Removes the tree at `path`; a path that does not exist is no error. Symbolic links are not followed.
[[nodiscard]] Result<void> remove_tree(const std::string& path);

// Hex digits from the secure random source; the process stops when it cannot deliver.
std::string random_hex(std::size_t bytes);

}  // namespace quarn::automation::files
