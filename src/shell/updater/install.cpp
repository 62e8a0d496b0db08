#include "shell/updater/install.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "platform/log.hpp"

namespace quarn::shell::updater {

Result<StagingFolder> StagingFolder::create_beside(const std::filesystem::path& bundle) {
    std::string pattern = (bundle.parent_path() / ".quarn-update-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return fail("cannot make a staging folder beside " + bundle.string() + ": " + std::strerror(errno));
    return StagingFolder(std::filesystem::path(pattern));
}

StagingFolder::~StagingFolder() {
    if (m_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    if (ec) log::line("updater", "cannot remove " + m_path.string() + ": " + ec.message());
}

Result<std::filesystem::path> unpacked_bundle(const std::filesystem::path& unpacked) {
    std::error_code ec;
    std::optional<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(unpacked, ec)) {
        if (found || entry.path().extension() != ".app" || !entry.is_directory(ec) || entry.is_symlink(ec))
            return fail("the update archive does not hold exactly one app bundle");
        found = entry.path();
    }
    if (ec) return fail("cannot read " + unpacked.string() + ": " + ec.message());
    if (!found) return fail("the update archive does not hold exactly one app bundle");
    return *found;
}

Result<void> swap_in(const std::filesystem::path& replacement, const std::filesystem::path& bundle,
                     const std::filesystem::path& backup) {
    if (std::rename(bundle.c_str(), backup.c_str()) != 0)
        return fail("cannot move the app bundle aside: " + std::string(std::strerror(errno)));
    if (std::rename(replacement.c_str(), bundle.c_str()) != 0) {
        std::string cause = std::strerror(errno);
        if (std::rename(backup.c_str(), bundle.c_str()) != 0)
            return fail("cannot put the new app bundle in place (" + cause +
                        ") nor the old one back: " + std::strerror(errno) + "; it is at " + backup.string());
        return fail("cannot put the new app bundle in place: " + cause);
    }
    return {};
}

}  // namespace quarn::shell::updater
