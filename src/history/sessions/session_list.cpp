#include "history/sessions/session_list.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "history/sessions/conversation.hpp"
#include "history/sessions/file_text.hpp"
#include "history/sessions/json_line.hpp"
#include "history/sessions/rollout_files.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"

namespace quarn::history {

// A file's row before titles are given: the title its first prompt gives stands beside it.
struct Listed {
    SessionMeta meta{};
    std::string prompt_title{};
};

struct SessionListCache::Files {
    struct Entry {
        FileStamp stamp{};
        std::optional<Listed> listed{};  // none: the file is not valid UTF-8
    };
    std::mutex lock{};
    std::unordered_map<std::string, Entry> by_path{};
};

SessionListCache::SessionListCache() : m_files(std::make_unique<Files>()) {}
SessionListCache::~SessionListCache() = default;

namespace {

using TitleMap = std::unordered_map<std::string, std::string>;

// A file changed this recently may change again within the same tick of the file system's clock,
// its size unchanged: it is read again next time instead of kept.
constexpr auto settled_after = std::chrono::seconds(1);
constexpr std::size_t most_threads = 8;
constexpr std::size_t files_per_thread = 64;

TitleMap read_titles(const std::filesystem::path& index) {
    TitleMap titles;
    auto text = read_utf8_file(index);
    if (!text) return titles;
    json_line::Tape tape;
    for_each_text_line(*text, [&](std::string_view line) {
        if (!tape.read(line)) return;
        json_line::Value id = tape.root().member("id");
        json_line::Value name = tape.root().member("thread_name");
        if (!id.is_string() || !name.is_string()) return;
        titles[id.text()] = name.text();
    });
    return titles;
}

std::string title_of_prompt(std::string_view first_prompt) {
    std::string_view trimmed = unicode::trim(first_prompt);
    return trimmed.empty() ? std::string(untitled_session)
                           : std::string(trimmed.substr(0, utf8::prefix_bytes(trimmed, title_chars)));
}

std::optional<Listed> listed_of(const std::filesystem::path& file, std::string_view text) {
    ConversationSummary read = summarize_conversation(text);
    Listed out{{std::move(read.session_id), {}, std::move(read.cwd), std::move(read.first_ts), std::move(read.last_ts),
                read.message_count},
               title_of_prompt(read.first_prompt)};
    if (out.meta.id.empty()) {
        std::string stem = file.stem().string();
        if (utf8::is_valid(stem)) out.meta.id = std::move(stem);
    }
    return out;
}

struct Scanned {
    bool read = false;  // false: the file could not be read, and there is nothing to keep
    FileStamp stamp{};
    std::optional<Listed> listed{};
};

Scanned scan(const std::filesystem::path& file) {
    struct stat opened {};
    auto bytes = read_file_bytes(file, &opened);
    if (!bytes) return {};
    Scanned out{true, FileStamp::of(opened), std::nullopt};
    if (utf8::is_valid(*bytes)) out.listed = listed_of(file, *bytes);
    return out;
}

// Runs `one(i)` for every i below `count` on up to `most_threads` threads, the caller's among them.
template <typename F>
void share_out(std::size_t count, F one) {
    std::size_t threads = std::min({most_threads, std::size_t{std::max(1u, std::thread::hardware_concurrency())},
                                    count / files_per_thread + 1});
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto work = [&] {
        try {
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) one(i);
        } catch (...) {
            std::lock_guard held(failure_lock);
            if (!failure) failure = std::current_exception();
            next.store(count);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads; the caller's own still does all that is left
        }
    }
    work();
    for (auto& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

bool is_settled(const FileStamp& stamp, std::chrono::system_clock::time_point started) {
    auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(stamp.modified_ns)));
    return modified + settled_after < started;
}

}  // namespace

json::Record SessionMeta::to_json() const {
    json::Record out = json::Record::object();
    out["id"] = id;
    out["thread_name"] = thread_name;
    out["cwd"] = json::or_null(cwd);
    out["first_ts"] = first_ts;
    out["last_ts"] = last_ts;
    out["message_count"] = message_count;
    return out;
}

std::vector<SessionMeta> codex_sessions_in(const std::filesystem::path& codex_home, SessionListCache& cache) {
    std::vector<FoundFile> files;
    collect_rollout_files(codex_home / "sessions", files);
    return sessions_of_files(codex_home, files, cache);
}

std::vector<SessionMeta> sessions_of_files(const std::filesystem::path& codex_home, const std::vector<FoundFile>& files,
                                           SessionListCache& cache) {
    auto started = std::chrono::system_clock::now();
    TitleMap titles = read_titles(codex_home / session_index_file_name);

    SessionListCache::Files& kept = *cache.m_files;
    std::vector<Scanned> scanned(files.size());
    std::vector<std::size_t> to_read;
    {
        std::lock_guard held(kept.lock);
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto hit = kept.by_path.find(files[i].path.native());
            if (hit != kept.by_path.end() && hit->second.stamp == files[i].stamp)
                scanned[i] = {true, hit->second.stamp, hit->second.listed};
            else
                to_read.push_back(i);
        }
    }
    share_out(to_read.size(), [&](std::size_t k) { scanned[to_read[k]] = scan(files[to_read[k]].path); });
    {
        // Only the files of this walk stay, so the cache never outgrows one sessions folder.
        std::unordered_map<std::string, SessionListCache::Files::Entry> now;
        now.reserve(files.size());
        for (std::size_t i = 0; i < files.size(); ++i)
            if (scanned[i].read && is_settled(scanned[i].stamp, started))
                now.emplace(files[i].path.native(), SessionListCache::Files::Entry{scanned[i].stamp, scanned[i].listed});
        std::lock_guard held(kept.lock);
        kept.by_path = std::move(now);
    }

    std::vector<Listed*> rows;
    rows.reserve(files.size());
    for (auto& one : scanned)
        if (one.listed) rows.push_back(&*one.listed);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Listed* a, const Listed* b) { return a->meta.last_ts > b->meta.last_ts; });
    if (rows.size() > session_list_limit) rows.resize(session_list_limit);
    std::vector<SessionMeta> out;
    out.reserve(rows.size());
    for (Listed* row : rows) {
        auto named = titles.find(row->meta.id);
        row->meta.thread_name = named != titles.end() ? named->second : std::move(row->prompt_title);
        out.push_back(std::move(row->meta));
    }
    return out;
}

SessionListCache& process_session_cache() {
    static SessionListCache kept;
    return kept;
}

std::vector<SessionMeta> codex_sessions_in(const std::filesystem::path& codex_home) {
    return codex_sessions_in(codex_home, process_session_cache());
}

std::vector<SessionMeta> codex_sessions() {
    auto home = shell::codex_home();
    if (!home) return {};
    return codex_sessions_in(*home);
}

}  // namespace quarn::history
