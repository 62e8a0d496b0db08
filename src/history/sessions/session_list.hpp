// session_list.hpp — the sessions Codex recorded on this machine, newest first, for the History view.
// Reads the session files and Codex's index of thread names and writes nothing. What a file gave is
// kept, by path, size, modification time and inode, so a list read again reads only the files that
// changed; the files to read are shared among a few threads. Each file is ranked by the time stamp at
// its end, and only the files that lead the ranking are read whole.
#pragma once

#include <cstddef>
#include <memory>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/sessions/rollout_files.hpp"
#include "platform/base/json.hpp"

namespace quarn::history {

inline constexpr std::string_view session_index_file_name = "session_index.jsonl";
inline constexpr std::string_view untitled_session = "(无标题)";
inline constexpr std::size_t session_list_limit = 500;
inline constexpr std::size_t title_chars = 48;
// How many rows lead the list as soon as they are known: more than a tall window shows.
inline constexpr std::size_t first_rows = 50;

struct SessionMeta {
    std::string id{};
    std::string thread_name{};
    std::optional<std::string> cwd{};
    std::string first_ts{};
    std::string last_ts{};
    std::uint64_t message_count = 0;  // the conversation's prompts and answers

    json::Record to_json() const;
};

// Given the first rows of a list (at most first_rows, the same the whole list begins with) once they are
// known, before the rest is read; not called when there are none.
using FirstRows = std::function<void(const std::vector<SessionMeta>&)>;

// What earlier lists read of each file. Safe to share between threads.
class SessionListCache {
public:
    SessionListCache();
    ~SessionListCache();
    SessionListCache(const SessionListCache&) = delete;
    SessionListCache& operator=(const SessionListCache&) = delete;

    struct Files;

private:
    friend std::vector<SessionMeta> sessions_of_files(const std::filesystem::path&, const std::vector<FoundFile>&,
                                                      SessionListCache&, const FirstRows&);
    std::unique_ptr<Files> m_files;
};

// At most 500 sessions below the Codex home's sessions folder, by last time stamp greatest first
// (byte order, stable). Empty without a Codex home; never fails.
std::vector<SessionMeta> codex_sessions(const FirstRows& first = {});

// codex_sessions over a given Codex home, with the process's cache or a given one.
std::vector<SessionMeta> codex_sessions_in(const std::filesystem::path& codex_home);
std::vector<SessionMeta> codex_sessions_in(const std::filesystem::path& codex_home, SessionListCache& cache,
                                           const FirstRows& first = {});

// The list of files a walk of the home's sessions folder already found.
std::vector<SessionMeta> sessions_of_files(const std::filesystem::path& codex_home, const std::vector<FoundFile>& files,
                                           SessionListCache& cache, const FirstRows& first = {});

// The cache codex_sessions keeps for the process.
SessionListCache& process_session_cache();

}  // namespace quarn::history
