#include "history/sessions/thread_rows.hpp"

#include <sqlite3.h>

#include <system_error>

namespace quarn::history {
namespace {

std::string message(sqlite3* db, int code) {
    const char* text = db ? sqlite3_errmsg(db) : nullptr;
    return text ? text : sqlite3_errstr(code);
}

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Result<Statement> prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK) return fail(message(db, code));
    return Statement(statement);
}

Result<void> bind_text(sqlite3* db, sqlite3_stmt* statement, int index, std::string_view text) {
    int code = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK) return fail(message(db, code));
    return {};
}

}  // namespace

void ThreadRows::Close::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

ThreadRows::ThreadRows(ThreadRows&&) noexcept = default;
ThreadRows::~ThreadRows() = default;

Result<std::optional<ThreadRows>> ThreadRows::open(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::optional<ThreadRows>();
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    ThreadRows rows(db);
    if (code != SQLITE_OK) return fail(message(db, code));
    sqlite3_busy_timeout(db, thread_state_busy_timeout_ms);
    return std::optional<ThreadRows>(std::move(rows));
}

Result<void> ThreadRows::execute(const char* sql) {
    char* error = nullptr;
    int code = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &error);
    if (code == SQLITE_OK) return {};
    std::string text = error ? error : sqlite3_errstr(code);
    sqlite3_free(error);
    return fail(std::move(text));
}

Result<std::optional<std::string>> ThreadRows::provider_of(std::string_view thread_id) {
    auto statement = TRY(prepare(m_db.get(), "SELECT model_provider FROM threads WHERE id = ?1"));
    TRY(bind_text(m_db.get(), statement.get(), 1, thread_id));
    int code = sqlite3_step(statement.get());
    if (code == SQLITE_DONE) return std::optional<std::string>();
    if (code != SQLITE_ROW) return fail(message(m_db.get(), code));
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    return std::optional<std::string>(text ? text : "");
}

Result<void> ThreadRows::begin_provider_change(std::string_view thread_id, std::string_view provider) {
    // IMMEDIATE takes the write lock now, so a busy database is waited for here, before the file moves.
    TRY(execute("BEGIN IMMEDIATE"));
    auto changed = [&]() -> Result<void> {
        auto statement = TRY(prepare(m_db.get(), "UPDATE threads SET model_provider = ?1 WHERE id = ?2"));
        TRY(bind_text(m_db.get(), statement.get(), 1, provider));
        TRY(bind_text(m_db.get(), statement.get(), 2, thread_id));
        int code = sqlite3_step(statement.get());
        if (code != SQLITE_DONE) return fail(message(m_db.get(), code));
        return {};
    }();
    if (!changed) rollback();
    return changed;
}

Result<void> ThreadRows::commit() {
    auto done = execute("COMMIT");
    if (!done) rollback();
    return done;
}

void ThreadRows::rollback() {
    if (!sqlite3_get_autocommit(m_db.get())) (void)execute("ROLLBACK");
}

}  // namespace quarn::history
