#include "history/sessions/session_list.hpp"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "history/sessions/conversation.hpp"
#include "history/sessions/file_text.hpp"
#include "history/sessions/json_line.hpp"
#include "history/sessions/rollout_files.hpp"
#include "history/sessions/share_out.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"
#include "platform/unique_fd.hpp"

namespace quarn::history {

// A file's row before titles are given: the title its first prompt gives stands beside it.
struct Listed {
    SessionMeta meta{};
    std::string prompt_title{};
};

struct SessionListCache::Files {
    struct Entry {
        FileStamp stamp{};
        std::string last_ts{};           // what ranks the file, read from its end when not read whole
        bool whole = false;              // read whole: `listed` is what the file gave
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
// The end of a file read to rank it; doubled while it holds no whole line with a time stamp.
constexpr std::size_t first_tail_bytes = 8 * 1024;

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
    Listed out{{std::move(read.session_id),
                {},
                std::move(read.cwd),
                std::move(read.first_ts),
                std::move(read.last_ts),
                read.message_count},
               title_of_prompt(read.first_prompt)};
    if (out.meta.id.empty()) {
        std::string stem = file.stem().string();
        if (utf8::is_valid(stem)) out.meta.id = std::move(stem);
    }
    return out;
}

using Entry = SessionListCache::Files::Entry;

struct Probed {
    bool read = false;  // false: the file could not be read, and there is nothing to keep or list
    Entry file{};
};

Probed read_whole(const std::filesystem::path& file) {
    struct stat opened {};
    auto bytes = read_file_bytes(file, &opened);
    if (!bytes) return {};
    Probed out{true, {FileStamp::of(opened), {}, true, std::nullopt}};
    if (utf8::is_valid(*bytes)) {
        out.file.listed = listed_of(file, *bytes);
        out.file.last_ts = out.file.listed->meta.last_ts;
    }
    return out;
}

// The file's last time stamp from its end, so that only the files that lead the list are read whole. A
// file short enough, or whose end holds no whole line with a time stamp, is read whole right away; so is
// one whose end is not valid UTF-8, which then gives no row.
Probed probe(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return {};
    auto size = static_cast<std::uint64_t>(opened.st_size);
    std::string tail;
    for (std::size_t window = first_tail_bytes; window < size; window *= 2) {
        if (!read_at(fd.get(), size - window, window, tail) || tail.size() != window) break;
        // The window's first line may begin before it.
        std::size_t feed = tail.find('\n');
        if (feed == std::string::npos) continue;
        std::string_view lines = std::string_view(tail).substr(feed + 1);
        if (!utf8::is_valid(lines)) break;
        if (std::string stamp = last_time_stamp(lines); !stamp.empty())
            return {true, {FileStamp::of(opened), std::move(stamp), false, std::nullopt}};
    }
    return read_whole(file);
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

std::vector<SessionMeta> codex_sessions_in(const std::filesystem::path& codex_home, SessionListCache& cache,
                                           const FirstRows& first) {
    std::vector<FoundFile> files;
    collect_rollout_files(codex_home / "sessions", files);
    return sessions_of_files(codex_home, files, cache, first);
}

std::vector<SessionMeta> sessions_of_files(const std::filesystem::path& codex_home, const std::vector<FoundFile>& files,
                                           SessionListCache& cache, const FirstRows& first) {
    auto started = std::chrono::system_clock::now();
    TitleMap titles = read_titles(codex_home / session_index_file_name);

    SessionListCache::Files& kept = *cache.m_files;
    std::vector<Probed> probed(files.size());
    std::vector<std::size_t> to_probe;
    {
        std::lock_guard held(kept.lock);
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto hit = kept.by_path.find(files[i].path.native());
            if (hit != kept.by_path.end() && hit->second.stamp == files[i].stamp)
                probed[i] = {true, hit->second};
            else
                to_probe.push_back(i);
        }
    }
    share_out(to_probe.size(), [&](std::size_t k) { probed[to_probe[k]] = probe(files[to_probe[k]].path); });

    // Ranked as the list is sorted, so the rows are the first files of the ranking that give one.
    std::vector<std::size_t> ranked;
    ranked.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (probed[i].read && (!probed[i].file.whole || probed[i].file.listed)) ranked.push_back(i);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](std::size_t a, std::size_t b) { return probed[a].file.last_ts > probed[b].file.last_ts; });

    std::vector<Listed*> rows;
    std::size_t next = 0;
    auto fill = [&](std::size_t wanted) {
        while (rows.size() < wanted && next < ranked.size()) {
            std::size_t until = std::min(ranked.size(), next + (wanted - rows.size()));
            share_out(until - next, [&](std::size_t k) {
                Probed& one = probed[ranked[next + k]];
                if (!one.file.whole) one = read_whole(files[ranked[next + k]].path);
            });
            for (; next < until; ++next)
                if (Probed& one = probed[ranked[next]]; one.read && one.file.listed) rows.push_back(&*one.file.listed);
        }
    };
    auto titled = [&](const Listed& row) {
        SessionMeta meta = row.meta;
        auto named = titles.find(meta.id);
        meta.thread_name = named != titles.end() ? named->second : row.prompt_title;
        return meta;
    };

    if (first) {
        fill(first_rows);
        std::vector<SessionMeta> leading;
        for (const Listed* row : rows) leading.push_back(titled(*row));
        if (!leading.empty()) first(leading);
    }
    fill(session_list_limit);
    {
        // Only the files of this walk stay, so the cache never outgrows one sessions folder.
        std::unordered_map<std::string, SessionListCache::Files::Entry> now;
        now.reserve(files.size());
        for (std::size_t i = 0; i < files.size(); ++i)
            if (probed[i].read && is_settled(probed[i].file.stamp, started))
                now.emplace(files[i].path.native(), probed[i].file);
        std::lock_guard held(kept.lock);
        kept.by_path = std::move(now);
    }

    // A file that grew between its ranking and its reading moves up as the whole read says.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Listed* a, const Listed* b) { return a->meta.last_ts > b->meta.last_ts; });
    std::vector<SessionMeta> out;
    out.reserve(rows.size());
    for (const Listed* row : rows) out.push_back(titled(*row));
    return out;
}

SessionListCache& process_session_cache() {
    static SessionListCache kept;
    return kept;
}

std::vector<SessionMeta> codex_sessions_in(const std::filesystem::path& codex_home) {
    return codex_sessions_in(codex_home, process_session_cache());
}

std::vector<SessionMeta> codex_sessions(const FirstRows& first) {
    auto home = shell::codex_home();
    if (!home) return {};
    return codex_sessions_in(*home, process_session_cache(), first);
}

}  // namespace quarn::history
