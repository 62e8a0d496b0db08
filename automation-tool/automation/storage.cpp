#include "automation/storage.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "automation/cwds_json.hpp"
#include "automation/files.hpp"
#include "automation/record.hpp"
#include "platform/base/sqlite_db.hpp"
#include "automation/store_lock.hpp"
#include "automation/store_paths.hpp"

namespace quarn::automation {
namespace {

// Empty texts and zero times are stored as NULL.
std::optional<std::string_view> nullableStr(std::string_view s) {
    return s.empty() ? std::nullopt : std::optional<std::string_view>(s);
}

std::optional<std::int64_t> nullableInt(std::int64_t n) {
    return n == 0 ? std::nullopt : std::optional(n);
}

}  // namespace

const std::string_view automations_table_sql = R"(
CREATE TABLE IF NOT EXISTS automations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  prompt TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  next_run_at INTEGER,
  last_run_at INTEGER,
  cwds TEXT NOT NULL DEFAULT '[]',
  rrule TEXT NOT NULL DEFAULT 'FREQ=HOURLY;INTERVAL=24;BYMINUTE=0',
  model TEXT,
  reasoning_effort TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  target_type TEXT,
  project_id TEXT
))";

const std::string_view upsert_automation_sql = R"(
INSERT INTO automations
  (id, name, prompt, status, next_run_at, cwds, rrule, model, reasoning_effort, created_at, updated_at, target_type, project_id)
VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)
ON CONFLICT(id) DO UPDATE SET
  name=excluded.name, prompt=excluded.prompt, status=excluded.status,
  next_run_at=excluded.next_run_at, cwds=excluded.cwds, rrule=excluded.rrule,
  model=excluded.model, reasoning_effort=excluded.reasoning_effort,
  updated_at=excluded.updated_at, target_type=excluded.target_type, project_id=excluded.project_id)";

Result<std::string> Automation::WriteTOMLFile(std::string_view automationsDir) const {
    TRY(check_id(ID));
    std::string folder = join_path({automationsDir, ID});
    if (auto made = files::make_folders(folder, 0755); !made) return fail("mkdir automation dir: " + made.error());
    std::string path = folder + "/automation.toml";
    if (auto written = files::replace_file(path, ToTOML()); !written)
        return fail("write automation.toml: " + written.error());
    return path;
}

namespace {

// The row's statements on one handle. With `before_commit` they run in one write transaction that
// is committed only once that step has succeeded and rolled back otherwise, so no row stays without
// its file; its error comes back unchanged.
Result<void> write_row(const Automation& a, const std::string& dbPath,
                       const std::function<Result<void>()>& before_commit) {
    std::size_t slash = dbPath.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : clean_path(dbPath.substr(0, slash));
    if (auto made = files::make_folders(folder, 0755); !made) return fail("mkdir sqlite dir: " + made.error());

    // The file is opened here; a file that cannot be opened is the first statement's failure.
    auto db = sqlite::Database::open(dbPath);
    if (!db) return fail("ensure table: " + db.error());
    bool transaction = static_cast<bool>(before_commit);
    // IMMEDIATE takes the write lock at once, so a busy database is waited for here and not met
    // half-way; the transaction also holds the table statement, which is harmless to undo.
    if (transaction)
        if (auto begun = db->execute("BEGIN IMMEDIATE"); !begun) return fail("ensure table: " + begun.error());
    auto abandon = [&](std::string error) -> Result<void> {
        if (transaction) (void)db->execute("ROLLBACK");
        return fail(std::move(error));
    };
    if (auto ensured = db->execute(automations_table_sql); !ensured) return abandon("ensure table: " + ensured.error());

    std::string cwds = encode_cwds(a.Cwds);
    auto upsert = [&]() -> Result<void> {
        auto statement = TRY(sqlite::Statement::prepare(*db, upsert_automation_sql));
        TRY(statement.bind(1, std::optional<std::string_view>(a.ID)));
        TRY(statement.bind(2, std::optional<std::string_view>(a.Name)));
        TRY(statement.bind(3, std::optional<std::string_view>(a.Prompt)));
        TRY(statement.bind(4, std::optional<std::string_view>(a.Status)));
        TRY(statement.bind(5, nullableInt(a.NextRunAtMs)));
        TRY(statement.bind(6, std::optional<std::string_view>(cwds)));
        TRY(statement.bind(7, std::optional<std::string_view>(a.RRule)));
        TRY(statement.bind(8, nullableStr(a.Model)));
        TRY(statement.bind(9, nullableStr(a.ReasoningEffort)));
        TRY(statement.bind(10, std::optional<std::int64_t>(a.CreatedAtMs)));
        TRY(statement.bind(11, std::optional<std::int64_t>(a.UpdatedAtMs)));
        TRY(statement.bind(12, nullableStr(a.TargetType)));
        TRY(statement.bind(13, nullableStr(a.ProjectID)));
        TRY(statement.step());
        return {};
    };
    if (auto done = upsert(); !done) return abandon("upsert automation: " + done.error());
    if (!transaction) return {};
    if (auto stepped = before_commit(); !stepped) return abandon(stepped.error());
    if (auto committed = db->execute("COMMIT"); !committed) return abandon("upsert automation: " + committed.error());
    return {};
}

}  // namespace

Result<void> Automation::WriteSQLite(const std::string& dbPath) const {
    return write_row(*this, dbPath, nullptr);
}

Result<void> Automation::Persist(std::string_view codexHome) const {
    TRY(check_id(ID));
    auto held = lock_store();
    return write_row(*this, database_path(codexHome), [&]() -> Result<void> {
        TRY(WriteTOMLFile(automations_dir(codexHome)));
        return {};
    });
}

}  // namespace quarn::automation
