// release_kit.hpp — self-update releases made at test time with Debian's minisign: a key pair, an app
// bundle packed as .tar.gz, the Base64 texts the release manifest carries, and a snapshot of a folder
// tree to show that a bundle stayed byte for byte as it was.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace quarn::testkit {

class ReleaseKit {
public:
    // Makes a key pair without a password in `dir`; throws when minisign fails.
    explicit ReleaseKit(std::filesystem::path dir);

    // Base64 of the public-key file, as the build setting holds it.
    std::string public_key() const;
    // Base64 of the .minisig file of `file`: prehashed unless `legacy`.
    std::string sign(const std::filesystem::path& file, bool legacy = false,
                     const std::string& trusted_comment = "quarn test release\tversion:0.8.0") const;

    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

// A folder holding Contents/MacOS/quarn (whose text is `marker`, mode 0755), Contents/Info.plist and a
// relative symbolic link, as a bundle has them.
void make_fake_bundle(const std::filesystem::path& bundle, const std::string& marker);
// tar -czf `archive` of `folder` (its name at the archive's top); throws when tar fails.
void pack_tar_gz(const std::filesystem::path& folder, const std::filesystem::path& archive);

std::string base64(std::string_view bytes);
std::string unbase64(std::string_view text);

// Every entry under `root` by relative path: its kind, permission bits and contents (or link target).
std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root);

}  // namespace quarn::testkit
