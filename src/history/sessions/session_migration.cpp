#include "history/sessions/session_migration.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "history/sessions/provider_endpoint.hpp"
#include "history/sessions/rollout_files.hpp"
#include "history/sessions/rollout_patch.hpp"
#include "history/sessions/thread_rows.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/json.hpp"
#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"

namespace quarn::history {
namespace {

constexpr std::size_t write_chunk_bytes = 1 << 20;

struct Models {
    const std::vector<std::string>& offered;
    std::string_view default_model;
};

struct FileStamp {
    off_t size = 0;
    timespec modified{};
    mode_t mode = 0644;
};

bool same_stamp(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{info.st_size, info.st_mtim, static_cast<mode_t>(info.st_mode & 07777)};
}

// Fewer than `migration_min_age` whole seconds since the last write. A time in the future counts as old.
bool written_recently(const std::optional<FileStamp>& stamp) {
    if (!stamp) return false;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (stamp->modified.tv_sec > now.tv_sec ||
        (stamp->modified.tv_sec == now.tv_sec && stamp->modified.tv_nsec > now.tv_nsec))
        return false;
    long long elapsed = now.tv_sec - stamp->modified.tv_sec - (now.tv_nsec < stamp->modified.tv_nsec ? 1 : 0);
    return elapsed < migration_min_age.count();
}

void report(const std::filesystem::path& path, std::string_view error) {
    std::fprintf(stderr, "[quarn] migrate rollout %s failed: %.*s\n", path.c_str(), static_cast<int>(error.size()),
                 error.data());
}

std::string_view trim_end(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || (line.back() >= '\t' && line.back() <= '\r'))) line.remove_suffix(1);
    return line;
}

struct Decision {
    bool rewrite = false;
    std::optional<std::string> session_id{};  // of the first line's session record
    bool already_managed = false;             // the first line names the managed provider
};

// Reads whole lines: Codex's lines reach tens of kilobytes, and a cut one would never parse.
std::optional<Decision> decide(const std::filesystem::path& path, const Models& models) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Decision decision;
    std::string line;
    for (std::size_t index = 0; index < migration_decision_lines && std::getline(in, line); ++index) {
        std::string_view trimmed = trim_end(line);
        if (index == 0) {
            if (auto record = json::parse(trimmed); record && record->is_object()) {
                const auto& payload = record->value("payload", json::Map::object());
                if (payload.is_object()) {
                    if (auto id = payload.find("id"); id != payload.end() && id->is_string())
                        decision.session_id = id->get<std::string>();
                    auto provider = payload.find("model_provider");
                    decision.already_managed =
                        provider != payload.end() && provider->is_string() && *provider == managed_provider_id;
                }
            }
        }
        if (patch_rollout_line(trimmed, models.offered, models.default_model)) decision.rewrite = true;
    }
    if (in.bad()) return std::nullopt;
    return decision;
}

class TempFile {
public:
    explicit TempFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~TempFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (m_keep_path) return;
        ::unlink(m_path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    Result<void> create(mode_t mode) {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m_fd < 0) return fail(std::strerror(errno));
        // The session keeps its own mode, whatever the umask.
        if (::fchmod(m_fd, mode) != 0) return fail(std::strerror(errno));
        return {};
    }
    Result<void> write(std::string_view bytes) {
        if (int error = write_all(m_fd, bytes); error != 0) return fail(std::strerror(error));
        return {};
    }
    Result<void> finish() {
        if (::fdatasync(m_fd) != 0 || ::close(std::exchange(m_fd, -1)) != 0) return fail(std::strerror(errno));
        return {};
    }
    const std::filesystem::path& path() const { return m_path; }
    // After the rename the name belongs to the session file.
    void renamed() { m_keep_path = true; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_keep_path = false;
};

// Copies the session into the temporary file, every line through the patch, each ended by one line feed.
Result<void> copy_patched(const std::filesystem::path& path, TempFile& temp, const Models& models) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::strerror(errno));
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = line;
        if (text.ends_with('\r')) text.remove_suffix(1);
        if (!utf8::is_valid(text)) return fail("stream did not contain valid UTF-8");
        if (auto patched = patch_rollout_line(text, models.offered, models.default_model))
            out += *patched;
        else
            out += text;
        out += '\n';
        if (out.size() >= write_chunk_bytes) {
            TRY(temp.write(out));
            out.clear();
        }
    }
    if (in.bad()) return fail(std::strerror(errno ? errno : EIO));
    TRY(temp.write(out));
    return {};
}

class Migration {
public:
    Migration(const std::filesystem::path& codex_folder, const Models& models)
        : m_state_path(codex_folder / thread_state_file_name), m_models(models) {}

    bool file(const std::filesystem::path& path) {
        auto before = stamp_of(path);
        if (written_recently(before)) return false;
        auto decision = decide(path, m_models);
        if (!decision) return false;
        if (!decision->rewrite) {
            if (decision->already_managed && decision->session_id) fix_row(path, *decision->session_id);
            return false;
        }

        TempFile temp(path.string() + std::string(migration_temp_suffix));
        if (auto made = temp.create(before ? before->mode : 0600); !made) return failed(path, made.error());
        if (auto copied = copy_patched(path, temp, m_models); !copied) return failed(path, copied.error());
        if (auto done = temp.finish(); !done) return failed(path, done.error());

        // Codex appended meanwhile: its new lines are not in the copy, so the copy must not win.
        if (!before || !same_stamp(*before, stamp_of(path).value_or(FileStamp{}))) return false;

        ThreadRows* rows = nullptr;
        if (decision->session_id) {
            auto opened = state();
            if (!opened) return failed(path, opened.error());
            rows = *opened;
            if (rows) {
                if (auto begun = rows->begin_provider_change(*decision->session_id, managed_provider_id); !begun)
                    return failed(path, begun.error());
            }
        }
        if (::rename(temp.path().c_str(), path.c_str()) != 0) {
            int error = errno;
            if (rows) rows->rollback();
            return failed(path, std::strerror(error));
        }
        temp.renamed();
        if (rows) {
            if (auto committed = rows->commit(); !committed) return failed(path, committed.error());
        }
        return true;
    }

private:
    bool failed(const std::filesystem::path& path, std::string_view error) {
        report(path, error);
        return false;
    }

    // A file that moved in an earlier run whose row stayed behind (that run stopped in between).
    void fix_row(const std::filesystem::path& path, const std::string& session_id) {
        auto opened = state();
        if (!opened) return report(path, opened.error());
        ThreadRows* rows = *opened;
        if (rows == nullptr) return;
        auto provider = rows->provider_of(session_id);
        if (!provider) return report(path, provider.error());
        if (!*provider || **provider == managed_provider_id) return;
        auto changed = rows->begin_provider_change(session_id, managed_provider_id);
        if (changed) changed = rows->commit();
        if (!changed) report(path, changed.error());
    }

    // The state database, opened once when a session first needs it; null when Codex keeps none.
    Result<ThreadRows*> state() {
        if (!m_state) {
            auto opened = ThreadRows::open(m_state_path);
            if (!opened) return fail(m_state_path.string() + ": " + opened.error());
            m_state.emplace(std::move(*opened));
        }
        return m_state->has_value() ? &**m_state : nullptr;
    }

    std::filesystem::path m_state_path;
    const Models& m_models;
    std::optional<std::optional<ThreadRows>> m_state;
};

}  // namespace

std::size_t migrate_sessions_in(const std::filesystem::path& codex_folder,
                                const std::vector<std::string>& offered_models, std::string_view default_model) {
    std::vector<std::filesystem::path> paths;
    collect_rollouts(codex_folder / "sessions", paths);
    Models models{offered_models, default_model};
    Migration migration(codex_folder, models);
    std::size_t count = 0;
    for (const auto& path : paths)
        if (migration.file(path)) ++count;
    return count;
}

std::size_t migrate_sessions_to_quarn(const std::vector<std::string>& offered_models, std::string_view default_model) {
    auto home = shell::home();
    // Rewriting files under a relative home would work on whatever folder the process stands in.
    if (!home || home->empty() || !home->is_absolute()) return 0;
    return migrate_sessions_in(*home / ".codex", offered_models, default_model);
}

}  // namespace quarn::history
