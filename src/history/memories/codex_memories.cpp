/*
 * Reads past-thread summaries through a read-only SQLite connection and converts them row by row.
 * Failures to open or prepare are returned as errors, while trouble in the rows only shortens the
 * list.
 */
#include "history/memories/codex_memories.hpp"

#include "platform/base/sqlite_db.hpp"
#include "platform/paths.hpp"

namespace quarn::history {

json::Record MemoryEntry::to_json() const {
    json::Record out = json::Record::object();
    out["thread_id"] = thread_id;
    out["summary"] = summary;
    out["raw"] = raw;
    out["usage_count"] = usage_count;
    out["generated_at"] = generated_at;
    return out;
}

// The column numbers follow the order of the SELECT list in memories_query, so both must change
// together. The query replaces NULL in every column but thread_id, so a NULL there drops the row.
std::optional<MemoryEntry> memory_entry_from_row(const sqlite::Statement& row) {
    auto thread_id = row.stored_text(0);
    auto summary = row.stored_text(1);
    auto raw = row.stored_text(2);
    auto usage_count = row.stored_integer(3);
    auto generated_at = row.stored_integer(4);
    if (!thread_id || !summary || !raw || !usage_count || !generated_at) return std::nullopt;
    return MemoryEntry{std::move(*thread_id), std::move(*summary), std::move(*raw), *usage_count, *generated_at};
}

Result<std::vector<MemoryEntry>> codex_memories() {
    auto home = shell::codex_home();
    if (!home) return fail("无法解析 CODEX_HOME");
    std::filesystem::path file = *home / memories_file_name;
    std::error_code error;
    (void)std::filesystem::status(file, error);
    // Tested before opening, so that a missing database is an empty list and not an open error.
    // Any other failed lookup ends here too.
    if (error) return std::vector<MemoryEntry>{};

    auto db = sqlite::Database::open_read_only(file.string());
    if (!db) return fail("打开 memories sqlite 失败: " + db.error());
    auto rows = sqlite::Statement::prepare(*db, memories_query);
    if (!rows) return fail("prepare 失败: " + rows.error());

    std::vector<MemoryEntry> out;
    for (;;) {
        auto more = rows->step();
        // An error and the normal end both stop the loop; rows already read are kept.
        if (!more || !*more) break;
        if (auto entry = memory_entry_from_row(*rows)) out.push_back(std::move(*entry));
    }
    return out;
}

}  // namespace quarn::history
