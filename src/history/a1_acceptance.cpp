#include "history/a1_acceptance.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <utility>

#include "history/file_replace.hpp"
#include "history/launch_values.hpp"
#include "platform/base/decimal.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::history::a1_acceptance {
namespace {

namespace fs = std::filesystem;

struct Identity {
    std::string action{};
    std::string user{};
    std::string version{};
    std::string session_id{};
    std::string identity{};
};

Identity read_identity() {
    return {
        .action = env_nonempty("QUARN_A1_ACTION").value_or("normal"),
        .user = env_nonempty("QUARN_A1_USER").value_or("fixture-user"),
        .version = env_nonempty("QUARN_A1_VERSION").value_or("fixture"),
        .session_id = env_nonempty("QUARN_A1_SESSION_ID").value_or("unknown"),
        .identity = env_nonempty("QUARN_A1_IDENTITY").value_or("unknown"),
    };
}

// The open descriptor of instance.lock; the file itself outlives it unless removed.
class LockHandle {
public:
    LockHandle() = default;
    explicit LockHandle(int fd) : m_fd(fd) {}
    ~LockHandle() { close(); }
    LockHandle(LockHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    LockHandle& operator=(LockHandle&& other) noexcept {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }
    bool is_open() const { return m_fd >= 0; }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// Exclusive creation is the whole exclusion: whoever created the file holds the lock.
std::optional<LockHandle> create_lock(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::nullopt;
    return LockHandle(fd);
}

void remove_ignoring_errors(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::uint64_t next_counter(const std::optional<json::Map>& state, std::string_view member) {
    auto previous = state ? read_u64(*state, member) : std::nullopt;
    if (!previous) return 1;
    if (*previous == std::numeric_limits<std::uint64_t>::max()) return *previous;
    return *previous + 1;
}

std::string state_text(const Identity& id, std::uint64_t generation, std::uint64_t epoch) {
    json::Map state = {
        {"epoch", epoch},
        {"generation", generation},
        {"owner_identity", id.identity},
        {"owner_pid", static_cast<std::int64_t>(::getpid())},
        {"owner_session", id.session_id},
        {"owner_user", id.user},
        {"schema", "quarn-a1-state-v1"},
        {"version", id.version},
    };
    return json::dump(state) + "\n";
}

std::string config_text(const Identity& id, std::uint64_t generation, std::uint64_t epoch) {
    return "# quarn-a1 fixture\nuser = " + id.user + "\nversion = " + id.version +
           "\ngeneration = " + std::to_string(generation) + "\nepoch = " + std::to_string(epoch) + "\n";
}

std::string catalog_text(const Identity& id, std::uint64_t generation, std::uint64_t epoch) {
    json::Map catalog = {
        {"epoch", epoch},
        {"generation", generation},
        {"models", json::Map::array({"fixture-model"})},
        {"schema", "quarn-a1-catalog-v1"},
        {"user", id.user},
        {"version", id.version},
    };
    return json::dump(catalog) + "\n";
}

std::string cache_text(const Identity& id, std::uint64_t generation, std::uint64_t epoch) {
    return "quarn-a1-cache-v1\nuser=" + id.user + "\nversion=" + id.version +
           "\ngeneration=" + std::to_string(generation) + "\nepoch=" + std::to_string(epoch) + "\n";
}

bool owner_session_is(const json::Map& state, std::string_view expected) {
    if (!state.is_object()) return false;
    auto it = state.find("owner_session");
    return it != state.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

FixtureEvent event_for(const Identity& id) {
    return {.action = id.action,
            .pid = ::getpid(),
            .session_id = id.session_id,
            .identity = id.identity,
            .version = id.version};
}

}  // namespace

json::Record FixtureEvent::to_json() const {
    json::Record record = json::Record::object();
    record["schema"] = "quarn-a1-fixture-event-v1";
    record["action"] = action;
    record["status"] = "pass";
    record["failure_class"] = json::or_null(failure_class);
    record["pid"] = static_cast<std::int64_t>(pid);
    record["session_id"] = session_id;
    record["identity"] = identity;
    record["version"] = version;
    record["generation"] = json::or_null(generation);
    record["epoch"] = json::or_null(epoch);
    record["observed_generation"] = json::or_null(observed_generation);
    record["observed_epoch"] = json::or_null(observed_epoch);
    return record;
}

bool requested(const std::vector<std::string>& args) {
    if (!env_is_exactly("QUARN_A1_ACCEPTANCE", "true")) return false;
    for (const std::string& arg : args)
        if (arg == "--quarn-a1-fixture") return true;
    return false;
}

int run() {
    Result<void> outcome = fail("fixture_error");
    try {
        outcome = run_fixture();
    } catch (...) {
        // An unexpected exception is still an outcome the harness should see, not a crash.
    }
    if (outcome) return 0;
    std::string_view failure_class = outcome.error().starts_with("a1_") ? "fixture_io" : "fixture_error";
    write_failure(env_nonempty("QUARN_A1_ACTION").value_or("unknown"), failure_class,
                  env_nonempty("QUARN_A1_VERSION").value_or("unknown"),
                  env_nonempty("QUARN_A1_SESSION_ID").value_or("unknown"),
                  env_nonempty("QUARN_A1_IDENTITY").value_or("unknown"));
    return 0;
}

Result<void> run_fixture() {
    auto root_text = env_nonempty("QUARN_A1_ROOT");
    if (!root_text) return fail("a1_root_missing");
    const Identity id = read_identity();
    const fs::path root(*root_text);

    std::error_code error;
    fs::create_directories(root, error);
    if (error) return fail("a1_root_create:" + error.message());

    const fs::path state_path = root / "state.json";
    const fs::path lock_path = root / "instance.lock";

    if (id.action == "wrong-session") {
        std::string expected = env_nonempty("QUARN_A1_EXPECTED_SESSION").value_or("");
        if (!expected.empty()) {
            auto state = read_state(state_path);
            if (state && !owner_session_is(*state, expected)) {
                remove_ignoring_errors(lock_path);
                write_failure(id.action, "wrong_session_owner", id.version, id.session_id, id.identity);
                return {};
            }
        }
    }

    LockHandle lock;
    bool created_lock = false;
    if (id.action == "duplicate-primary" || id.action == "duplicate-secondary") {
        auto taken = create_lock(lock_path);
        if (!taken) {
            FixtureEvent event = event_for(id);
            event.failure_class = "duplicate_process";
            (void)write_event(event);
            return {};
        }
        lock = std::move(*taken);
        created_lock = true;
    }

    auto previous = read_state(state_path);
    const std::uint64_t generation = next_counter(previous, "generation");
    const std::uint64_t epoch = next_counter(previous, "epoch");

    TRY(write_atomic(state_path, state_text(id, generation, epoch)));
    TRY(write_atomic(root / "config.toml", config_text(id, generation, epoch)));
    TRY(write_atomic(root / "catalog.json", catalog_text(id, generation, epoch)));
    TRY(write_atomic(root / "cache.json", cache_text(id, generation, epoch)));

    if (id.action != "duplicate-primary") {
        lock.close();
        if (created_lock) remove_ignoring_errors(lock_path);
    }

    FixtureEvent event = event_for(id);
    event.generation = generation;
    event.epoch = epoch;
    event.observed_generation = generation;
    event.observed_epoch = epoch;
    TRY(write_event(event));

    if (auto hold_text = env_nonempty("QUARN_A1_HOLD_MS")) {
        if (auto hold_ms = plus_decimal_u64(*hold_text); hold_ms && *hold_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(*hold_ms));
    }

    auto after = read_state(state_path);
    auto observed_generation = after ? read_u64(*after, "generation") : std::nullopt;
    auto observed_epoch = after ? read_u64(*after, "epoch") : std::nullopt;

    if (id.action == "overlap-old" || id.action == "stale-epoch") {
        if (observed_generation != generation || observed_epoch != epoch) {
            FixtureEvent stale = event_for(id);
            stale.failure_class = "stale_epoch";
            stale.generation = generation;
            stale.epoch = epoch;
            stale.observed_generation = observed_generation;
            stale.observed_epoch = observed_epoch;
            return write_event(stale);
        }
    }

    if (id.action == "duplicate-primary") {
        lock.close();
        remove_ignoring_errors(lock_path);
    }
    return {};
}

Result<void> write_event(const FixtureEvent& event) {
    auto path = env_nonempty("QUARN_A1_EVENT_PATH");
    if (!path) return fail("a1_event_path_missing");
    // dump replaces invalid UTF-8 instead of failing, so encoding cannot fail here.
    return write_atomic(*path, json::dump(event.to_json()) + "\n");
}

void write_failure(std::string_view action, std::string_view failure_class, std::string_view version,
                   std::string_view session_id, std::string_view identity) {
    FixtureEvent event{.action = std::string(action),
                       .failure_class = std::string(failure_class),
                       .pid = ::getpid(),
                       .session_id = std::string(session_id),
                       .identity = std::string(identity),
                       .version = std::string(version)};
    (void)write_event(event);
}

Result<void> write_atomic(const fs::path& path, std::string_view bytes) {
    std::string name = path.filename().string();
    if (name.empty() || !utf8::is_valid(name)) name = "state";
    std::string temp_name = "." + name + ".tmp-" + std::to_string(::getpid());

    auto replaced = replace_file(path, temp_name, bytes);
    if (replaced) return {};
    const ReplaceError& error = replaced.error();
    switch (error.step) {
        case ReplaceStep::parent_missing:
            return fail("a1_state_parent_missing");
        case ReplaceStep::parent:
            return fail("a1_state_parent:" + error.message);
        case ReplaceStep::temp:
            return fail("a1_state_temp:" + error.message);
        case ReplaceStep::write:
            return fail("a1_state_write:" + error.message);
        case ReplaceStep::sync:
            return fail("a1_state_sync:" + error.message);
        case ReplaceStep::rename:
            return fail("a1_state_rename:" + error.message);
    }
    return fail("a1_state_write:unknown failure");
}

std::optional<json::Map> read_state(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string contents = std::move(text).str();
    if (!utf8::is_valid(contents)) return std::nullopt;
    auto parsed = json::parse(contents);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

std::optional<std::uint64_t> read_u64(const json::Map& value, std::string_view member) {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(member);
    if (it == value.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

}  // namespace quarn::history::a1_acceptance
