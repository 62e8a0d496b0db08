// sqlite_db.hpp — a thin owner of SQLite connections and statements, for both programs.
// Every value is bound as a parameter with its length; nothing is ever formatted into SQL text.
// A statement that meets another connection's lock waits up to busy_timeout_ms before it fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quarn::sqlite {

// Long enough for another program's write to finish, short enough that nothing seems to hang.
inline constexpr int busy_timeout_ms = 5000;

class Database {
public:
    // Read-write, created when missing. The error is SQLite's message for the file.
    [[nodiscard]] static Result<Database> open(const std::string& path);
    // Read-only, never created: a missing file fails. For databases another program owns.
    [[nodiscard]] static Result<Database> open_read_only(const std::string& path);
    Database(Database&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    Database& operator=(Database&&) = delete;
    ~Database();

    // Runs one statement without parameters or rows.
    [[nodiscard]] Result<void> execute(std::string_view sql);
    std::int64_t changes() const;
    sqlite3* handle() const { return m_db; }

private:
    [[nodiscard]] static Result<Database> open_with(const std::string& path, int flags);
    explicit Database(sqlite3* db) : m_db(db) {}
    sqlite3* m_db = nullptr;
};

class Statement {
public:
    [[nodiscard]] static Result<Statement> prepare(Database& db, std::string_view sql);
    Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)) {}
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Parameters count from 1; none binds NULL.
    [[nodiscard]] Result<void> bind(int index, std::optional<std::string_view> text);
    [[nodiscard]] Result<void> bind(int index, std::optional<std::int64_t> number);

    // True when a row is ready, false when done.
    [[nodiscard]] Result<bool> step();

    // Columns count from 0; none for NULL.
    std::optional<std::string> text(int column) const;
    // The column's bytes in place, valid until the next step; none for NULL.
    std::optional<std::string_view> text_view(int column) const;
    std::optional<std::int64_t> integer(int column) const;
    // integer(), NULL giving 0.
    std::int64_t integer_or_zero(int column) const;
    std::string column_name(int column) const;

    // Strict readers: a value only when the column holds that storage type (and, for text, valid
    // UTF-8); NULL, a number where text is asked or a real where an integer is asked give none.
    std::optional<std::string> stored_text(int column) const;
    std::optional<std::int64_t> stored_integer(int column) const;

private:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace quarn::sqlite
