// vettrin.hpp — pointing an installed Vettrin (the companion office app) of the supported version at
// Codex: provider "codex" with the Codex command line and the catalog's default model, no API key,
// Vettrin's own tools off. Only "ai-settings.json" in Vettrin's data folder is ever written; every
// outcome ends in at most one "[quarn] Vettrin …" line on standard error, never in an error.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_control::vettrin {

inline constexpr std::string_view supported_version = "0.9.0";
inline constexpr std::uint32_t max_asar_header = 16u << 20;  // 16 MiB
inline constexpr std::uint64_t max_package_json = 1u << 20;  // 1 MiB

// Runs on the caller's thread (the configuration apply step); no lock of its own. Nothing happens
// without a command line; a second apply with the same inputs writes nothing.
void apply_if_supported(const std::optional<std::filesystem::path>& codex_cli);

// The candidates in order: "…asar" files are read as archives, anything else as a package.json;
// the first that yields a "version" text wins, with that candidate. Unreadable candidates are skipped.
std::optional<std::pair<std::filesystem::path, std::string>> first_package_version(
    std::span<const std::filesystem::path> candidates);

// The embedded package.json's version of an asar archive; none for a header or entry out of bounds.
std::optional<std::string> asar_package_version(const std::filesystem::path& archive);

// Major, minor and patch; the patch is cut at its first "-" and anything after a third "." is
// ignored, so "0.9.0-beta" and "0.9.0.7" both read as 0.9.0; "0.9" and "v0.9.0" read as nothing.
std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text);

// Replaces `target` with the document (two-space indentation, one final line feed) through an
// exclusively created ".<name>.quarn.tmp-<pid>" sibling, synced before the rename. A replaced file keeps
// its permission bits; a new one is 0600.
[[nodiscard]] Result<void> write_atomic(const std::filesystem::path& target, const json::Map& document);

}  // namespace quarn::codex_control::vettrin
