// manifest.hpp — the release manifest the update endpoint answers with, and the entry for this build.
// {version, notes?, pub_date? (RFC 3339), platforms?: {target: {url, signature}}} or, for a single
// platform, url and signature at the top level.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "shell/updater/semver.hpp"

namespace quarn::shell::updater {

struct ReleaseEntry {
    std::string url{};
    std::string signature{};  // Base64 of the archive's .minisig file
};

struct ReleaseManifest {
    std::string version{};
    SemVer semver{};
    std::optional<std::string> notes{};
    std::optional<std::string> pub_date{};
    std::optional<std::map<std::string, ReleaseEntry, std::less<>>> platforms{};
    std::optional<ReleaseEntry> top_level{};
};

// Fails with "the update manifest is malformed: …" naming what is wrong.
[[nodiscard]] Result<ReleaseManifest> parse_manifest(std::string_view text);

// "<os>-<arch>" of this build: "linux-x86_64" here, "darwin-x86_64" on an Intel Mac.
std::string build_target();

// The targets tried in order: "<target>-app", then the bare target.
std::vector<std::string> fallback_targets(std::string_view target);

// The entry for `target`, else the top-level one; the failure names the targets that were tried.
[[nodiscard]] Result<ReleaseEntry> select_entry(const ReleaseManifest& manifest, std::string_view target);

}  // namespace quarn::shell::updater
