/*
 * Reads and deletes automations in the SQLite store, holding the store lock for the whole of each
 * operation. List copies the rows that ScanSummaries passes on as views, while Get builds one full
 * record. Delete removes the row first and the folder second. The numeric column indexes here
 * follow the order of the SELECT lists, so the two have to change together.
 */
#include "automation/list.hpp"

#include "automation/cwds_json.hpp"
#include "automation/files.hpp"
#include "platform/base/sqlite_db.hpp"
#include "automation/store_lock.hpp"
#include "automation/store_paths.hpp"

namespace quarn::automation {
namespace {

// "IS NULL" yields 0 or 1 and so sorts rows without a next run last; SQLite's plain ascending
// order would put NULL first.
constexpr std::string_view list_sql =
    "SELECT id,name,status,rrule,next_run_at,last_run_at FROM automations ORDER BY next_run_at IS NULL, "
    "next_run_at ASC";
constexpr std::string_view get_sql =
    "SELECT id,name,prompt,status,next_run_at,last_run_at,cwds,rrule,model,reasoning_effort,created_at,updated_at,"
    "target_type,project_id FROM automations WHERE id=?";
constexpr std::string_view delete_sql = "DELETE FROM automations WHERE id=?";

// A column that must hold text; NULL is a read failure.
Result<std::string_view> required_view(const sqlite::Statement& row, int column) {
    auto value = row.text_view(column);
    if (!value) return fail("column " + row.column_name(column) + " is NULL");
    return *value;
}

Result<std::string> required_text(const sqlite::Statement& row, int column) {
    return std::string(TRY(required_view(row, column)));
}

}  // namespace

// The visitor runs with the store lock held and the statement open, so a slow one holds up others
// waiting for the store.
Result<void> ScanSummaries(std::string_view codexHome, const std::function<void(const SummaryView&)>& visit) {
    std::string db_path = database_path(codexHome);
    auto held = lock_store();
    // Only a certain "missing" ends here. An unknown result goes on to open, whose error then
    // tells the caller what is wrong.
    if (files::look_up(db_path) == files::Presence::missing) return {};

    auto db = sqlite::Database::open(db_path);
    if (!db) return fail("query automations: " + db.error());
    auto rows = sqlite::Statement::prepare(*db, list_sql);
    if (!rows) return fail("query automations: " + rows.error());
    while (TRY(rows->step())) {
        // The lambda gives the TRYs a place to return to, so a NULL in any required column gets
        // the same "scan: " prefix.
        auto scan = [&]() -> Result<SummaryView> {
            SummaryView summary;
            summary.ID = TRY(required_view(*rows, 0));
            summary.Name = TRY(required_view(*rows, 1));
            summary.Status = TRY(required_view(*rows, 2));
            summary.RRule = TRY(required_view(*rows, 3));
            summary.NextRunAtMs = rows->integer_or_zero(4);
            summary.LastRunAtMs = rows->integer_or_zero(5);
            return summary;
        };
        auto summary = scan();
        if (!summary) return fail("scan: " + summary.error());
        visit(*summary);
    }
    return {};
}

Result<std::vector<Summary>> List(std::string_view codexHome) {
    std::vector<Summary> list;
    // TRY leaves List on an error, and the partly filled list goes with it.
    TRY(ScanSummaries(codexHome, [&](const SummaryView& row) {
        list.push_back({std::string(row.ID), std::string(row.Name), std::string(row.Status), std::string(row.RRule),
                        row.NextRunAtMs, row.LastRunAtMs});
    }));
    return list;
}

Result<std::optional<Automation>> Get(std::string_view codexHome, std::string_view id) {
    std::string db_path = database_path(codexHome);
    auto held = lock_store();
    if (files::look_up(db_path) == files::Presence::missing) return std::optional<Automation>();

    auto read = [&]() -> Result<std::optional<Automation>> {
        auto db = TRY(sqlite::Database::open(db_path));
        auto row = TRY(sqlite::Statement::prepare(db, get_sql));
        // Parameters are numbered from 1, whereas the columns read below are numbered from 0.
        TRY(row.bind(1, std::optional<std::string_view>(id)));
        if (!TRY(row.step())) return std::optional<Automation>();
        Automation a;
        a.ID = TRY(required_text(row, 0));
        a.Name = TRY(required_text(row, 1));
        a.Prompt = TRY(required_text(row, 2));
        a.Status = TRY(required_text(row, 3));
        a.NextRunAtMs = row.integer(4).value_or(0);  // last_run_at (5) has no field
        // A NULL here fails the read, but text that is not a JSON array gives an empty list.
        a.Cwds = decode_cwds(TRY(required_text(row, 6)));
        a.RRule = TRY(required_text(row, 7));
        // NULL in an optional column becomes an empty text, which ToTOML leaves out for the model,
        // the effort and the target.
        a.Model = row.text(8).value_or("");
        a.ReasoningEffort = row.text(9).value_or("");
        a.CreatedAtMs = row.integer(10).value_or(0);
        a.UpdatedAtMs = row.integer(11).value_or(0);
        a.TargetType = row.text(12).value_or("");
        a.ProjectID = row.text(13).value_or("");
        return std::optional<Automation>(std::move(a));
    };
    auto found = read();
    if (!found) return fail("scan: " + found.error());
    return found;
}

Deletion Delete(std::string_view codexHome, std::string_view id) {
    // The id becomes the last part of the folder path removed below, so it is checked before the
    // row or the folder is touched.
    if (auto checked = check_path_component(id); !checked) return {false, checked.error()};
    std::string db_path = database_path(codexHome);
    auto held = lock_store();
    bool deleted = false;
    std::string lookup_error;
    switch (files::look_up(db_path, &lookup_error)) {
        case files::Presence::exists: {
            // Called on the spot, so the statement and the database are closed again before the
            // folder is removed.
            auto removed = [&]() -> Result<std::int64_t> {
                auto db = TRY(sqlite::Database::open(db_path));
                auto statement = TRY(sqlite::Statement::prepare(db, delete_sql));
                TRY(statement.bind(1, std::optional<std::string_view>(id)));
                TRY(statement.step());
                // Read after the step: 0 means that no row had this id, which is not an error.
                return db.changes();
            }();
            if (!removed) return {false, "delete row: " + removed.error()};
            deleted = *removed > 0;
            break;
        }
        case files::Presence::missing:
            break;
        // A store that cannot be looked at may still hold the row: keep the folder and say why.
        case files::Presence::unknown:
            return {false, "delete row: " + lookup_error};
    }
    // Reached with or without a deleted row. If this fails after the row went, a second Delete can
    // still clear the folder and then reports deleted as false.
    if (auto gone = files::remove_tree(join_path({automations_dir(codexHome), id})); !gone)
        return {deleted, "remove automation dir: " + gone.error()};
    return {deleted, std::nullopt};
}

}  // namespace quarn::automation
