// thread_rows.hpp — the provider Codex keeps for each thread in its state database (state_5.sqlite).
// `codex exec resume` reads threads.model_provider there, not the session file: a session moved to the
// managed provider needs its row moved too. Every value is bound as a parameter; a write waits up to
// busy_timeout_ms for Codex's own lock.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

struct sqlite3;

namespace quarn::history {

inline constexpr std::string_view thread_state_file_name = "state_5.sqlite";
inline constexpr int thread_state_busy_timeout_ms = 5000;

class ThreadRows {
public:
    // Opens an existing database read-write (never creates one). None when the file does not exist.
    [[nodiscard]] static Result<std::optional<ThreadRows>> open(const std::filesystem::path& path);
    ThreadRows(ThreadRows&&) noexcept;
    ThreadRows& operator=(ThreadRows&&) = delete;
    ~ThreadRows();

    // The provider the thread's row names; none when there is no such row.
    [[nodiscard]] Result<std::optional<std::string>> provider_of(std::string_view thread_id);

    // One write transaction: the row's provider set, committed or rolled back by the caller.
    [[nodiscard]] Result<void> begin_provider_change(std::string_view thread_id, std::string_view provider);
    [[nodiscard]] Result<void> commit();
    void rollback();

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    explicit ThreadRows(sqlite3* db) : m_db(db) {}
    [[nodiscard]] Result<void> execute(const char* sql);
    std::unique_ptr<sqlite3, Close> m_db;
};

}  // namespace quarn::history
