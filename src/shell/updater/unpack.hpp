// unpack.hpp — unpacking a verified update archive (.tar.gz) into a staging folder.
// gzip (the system's) decompresses; the tar entries are read and written here, so every entry is
// checked first: no absolute name, no "..", no symbolic link that points outside the folder (nor one
// whose target climbs with ".." after passing through another link), nothing written through a
// symbolic link, and only files, folders and symbolic links. Modes keep their
// permission bits, never set-id bits.
#pragma once

#include <filesystem>

#include "platform/base/result.hpp"

namespace quarn::shell::updater {

// `into` is an existing folder. Fails with the entry's name when one is refused; what was written
// until then stays for the caller to remove.
[[nodiscard]] Result<void> unpack_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& into);

}  // namespace quarn::shell::updater
