// install.hpp — the staging folder beside the app bundle and the swap of a new bundle into place.
#pragma once

#include <filesystem>
#include <utility>

#include "platform/base/result.hpp"

namespace quarn::shell::updater {

// A fresh folder ".quarn-update-XXXXXX" beside `bundle` (so renames stay on one file system), removed
// with everything in it when the owner goes away.
class StagingFolder {
public:
    [[nodiscard]] static Result<StagingFolder> create_beside(const std::filesystem::path& bundle);
    StagingFolder(StagingFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    StagingFolder& operator=(StagingFolder&&) = delete;
    ~StagingFolder();

    const std::filesystem::path& path() const { return m_path; }
    // Leaves the folder in place (it holds the only copy of the old bundle).
    void keep() { m_path.clear(); }

private:
    explicit StagingFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

// The one "*.app" folder at the top of an unpacked archive.
[[nodiscard]] Result<std::filesystem::path> unpacked_bundle(const std::filesystem::path& unpacked);

// Renames `bundle` to `backup`, then `replacement` to `bundle`; when the second rename fails the old
// bundle is renamed back. `backup` must not exist.
[[nodiscard]] Result<void> swap_in(const std::filesystem::path& replacement, const std::filesystem::path& bundle,
                                   const std::filesystem::path& backup);

}  // namespace quarn::shell::updater
