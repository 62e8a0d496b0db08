// codex_memories.hpp — the newest summaries of past threads from Codex's memories database,
// read-only: the file is Codex's, never created, written or migrated here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::sqlite {
class Statement;
}

namespace quarn::history {

inline constexpr std::string_view memories_file_name = "memories_1.sqlite";
inline constexpr std::string_view memories_query =
    "SELECT thread_id, coalesce(rollout_summary,''), coalesce(raw_memory,''), coalesce(usage_count,0), "
    "coalesce(generated_at,0) FROM stage1_outputs ORDER BY generated_at DESC LIMIT 200";

struct MemoryEntry {
    std::string thread_id{};
    std::string summary{};
    std::string raw{};
    std::int64_t usage_count = 0;
    std::int64_t generated_at = 0;

    json::Record to_json() const;
};

// The current row of the query; none when a column does not hold the type it is read as (a NULL or
// a number for a text, a real or a text for an integer, text that is not UTF-8).
std::optional<MemoryEntry> memory_entry_from_row(const sqlite::Statement& row);

// At most 200 entries, newest first. No database file gives an empty list; a row that does not
// convert is left out; a failure while stepping ends the list. Fails with the text the page shows.
[[nodiscard]] Result<std::vector<MemoryEntry>> codex_memories();

}  // namespace quarn::history
