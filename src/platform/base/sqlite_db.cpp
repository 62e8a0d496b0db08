#include "platform/base/sqlite_db.hpp"

#include <sqlite3.h>

#include "platform/base/utf8.hpp"

namespace quarn::sqlite {
namespace {

std::string message(sqlite3* db, int code) {
    return db ? std::string(sqlite3_errmsg(db)) : std::string(sqlite3_errstr(code));
}

}  // namespace

Result<Database> Database::open(const std::string& path) {
    return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Result<Database> Database::open_read_only(const std::string& path) {
    return open_with(path, SQLITE_OPEN_READONLY);
}

Result<Database> Database::open_with(const std::string& path, int flags) {
    // Memory statistics cost a global lock around every allocation and nothing reads them. Only
    // possible before SQLite's first use in the process; later it is refused and changes nothing.
    static const bool configured = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    (void)configured;
    sqlite3* db = nullptr;
    // A handle serves one operation on one thread, so SQLite's own lock around every call is not needed.
    int code = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        std::string error = message(db, code);
        sqlite3_close_v2(db);
        return fail(error);
    }
    sqlite3_busy_timeout(db, busy_timeout_ms);
    return Database(db);
}

Database::~Database() {
    if (m_db) sqlite3_close_v2(m_db);
}

Result<void> Database::execute(std::string_view sql) {
    auto statement = TRY(Statement::prepare(*this, sql));
    while (TRY(statement.step())) {
    }
    return {};
}

std::int64_t Database::changes() const {
    return sqlite3_changes64(m_db);
}

Result<Statement> Statement::prepare(Database& db, std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    int code = sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return fail(message(db.handle(), code));
    }
    return Statement(db.handle(), stmt);
}

Statement::~Statement() {
    if (m_stmt) sqlite3_finalize(m_stmt);
}

Result<void> Statement::bind(int index, std::optional<std::string_view> text) {
    int code = text ? sqlite3_bind_text64(m_stmt, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8)
                    : sqlite3_bind_null(m_stmt, index);
    if (code != SQLITE_OK) return fail(message(m_db, code));
    return {};
}

Result<void> Statement::bind(int index, std::optional<std::int64_t> number) {
    int code = number ? sqlite3_bind_int64(m_stmt, index, *number) : sqlite3_bind_null(m_stmt, index);
    if (code != SQLITE_OK) return fail(message(m_db, code));
    return {};
}

Result<bool> Statement::step() {
    int code = sqlite3_step(m_stmt);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return fail(message(m_db, code));
}

std::optional<std::string> Statement::text(int column) const {
    auto view = text_view(column);
    return view ? std::optional<std::string>(*view) : std::nullopt;
}

std::optional<std::string_view> Statement::text_view(int column) const {
    auto bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // No bytes: NULL, or a value SQLite could not turn into text.
    if (bytes == nullptr)
        return sqlite3_column_type(m_stmt, column) == SQLITE_NULL ? std::nullopt : std::optional<std::string_view>("");
    return std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

std::int64_t Statement::integer_or_zero(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::optional<std::int64_t> Statement::integer(int column) const {
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(m_stmt, column);
}

std::optional<std::string> Statement::stored_text(int column) const {
    if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT) return std::nullopt;
    auto view = text_view(column);
    if (!view || !utf8::is_valid(*view)) return std::nullopt;
    return std::string(*view);
}

std::optional<std::int64_t> Statement::stored_integer(int column) const {
    if (sqlite3_column_type(m_stmt, column) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(m_stmt, column);
}

std::string Statement::column_name(int column) const {
    const char* name = sqlite3_column_name(m_stmt, column);
    return name ? name : "";
}

}  // namespace quarn::sqlite
