// audit_index.hpp — Codex's session index as an audit list: every index line with its session's
// working folder, newest first.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"

namespace quarn::history {

inline constexpr std::size_t audit_list_limit = 200;

struct AuditEntry {
    std::string id{};
    std::string thread_name{};
    std::string updated_at{};
    std::optional<std::string> cwd{};

    // Keys in declared order; "cwd" is null when no folder is known.
    json::Record to_json() const;
};

using CwdMap = std::map<std::string, std::string, std::less<>>;

// Session id to working folder, from the first line of every ".jsonl" file below `folder` (any name,
// any depth; each folder entered once). A later file with the same id wins.
void audit_cwd_map_walk(const std::filesystem::path& folder, CwdMap& map);

// audit_cwd_map_walk over the Codex home's sessions folder; empty without a Codex home.
CwdMap audit_cwd_map();

// One index line; none when it is no JSON object with a text `id`.
std::optional<AuditEntry> audit_entry_from_line(std::string_view line, const CwdMap& cwds);

// At most 200 index entries by `updated_at`, greatest first (byte order, stable). A missing or blank
// index gives an empty list without walking the session files.
std::vector<AuditEntry> audit_log();

}  // namespace quarn::history
