// curated_snapshot.hpp — the organisation's curated marketplace manifest, checked and stored once in a
// folder of the Codex home named after its content. Equal manifests share one folder, a folder never
// changes once written, and the folder handed to Codex is always complete (published by one rename).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace quarn::plugin_integrity {

inline constexpr std::string_view curated_marketplace_name = "quarn-curated";

struct CuratedSnapshot {
    std::filesystem::path root{};
    std::set<std::string> plugins{};
};

// Staging attempts of this process; names each staging folder uniquely.
inline std::atomic<std::uint64_t> TEMP_SEQUENCE{0};

// 64-bit FNV-1a of `bytes` as 16 lower-case hex digits.
std::string fnv1a64_hex(std::string_view bytes);

// Checks `manifest` and stores its bytes unchanged under .tmp/quarn-curated-snapshots of `codex_home`;
// an identical stored manifest is reused without writing. Errors are texts for the activity log.
[[nodiscard]] Result<CuratedSnapshot> materialize_curated_snapshot(const std::filesystem::path& codex_home,
                                                                   std::string_view manifest);

}  // namespace quarn::plugin_integrity

namespace quarn::codex_config {

// The module function on the Codex home; a failure is recorded as a rejected refresh and gives none.
std::optional<plugin_integrity::CuratedSnapshot> materialize_curated_snapshot(std::string_view manifest);

}  // namespace quarn::codex_config
