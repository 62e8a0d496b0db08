/*
 * Turns session files into activity events for the assistant answers and failed calls recorded in
 * them. Files are taken newest first, routine heartbeat sessions are left out, and the lines of
 * the rest go through two cheap filters before a full parse. FileWalk remembers the session, turn,
 * model and provider last named and copies them into an event when an answer or failure arrives.
 * An answer without a response id is held back until a later record releases it, so flushing comes
 * before new state is taken. A false return passes up through the calls to stop the whole walk
 * once the list is full.
 */
#include "history/sessions/llm_events.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "history/sessions/diagnostic_payload.hpp"
#include "history/sessions/file_text.hpp"
#include "history/sessions/provider_endpoint.hpp"
#include "history/sessions/rollout_files.hpp"
#include "platform/base/ascii.hpp"
#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"
#include "platform/unique_fd.hpp"
#include "text/error_field.hpp"
#include "text/error_text.hpp"
#include "text/redaction.hpp"

namespace quarn::history {
namespace {

// Must stay in lower case, as it is searched for in lowered text.
constexpr std::string_view heartbeat_phrase = "awakened for a routine heartbeat";
constexpr std::string_view summary_separator = " \u00b7 ";

// The text of a session file the walk reads: all of a small file, which must be UTF-8; the last
// 10 MiB of a larger one from its first whole line, repaired.
std::optional<std::string> read_session_text(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::nullopt;
    auto size = static_cast<std::size_t>(info.st_size);
    std::string bytes;
    // A small file that cannot be read in full or is not valid UTF-8 gives nothing, and the caller
    // passes over that session.
    if (size <= session_tail_bytes) {
        if (!read_at(fd.get(), 0, size, bytes) || !utf8::is_valid(bytes)) return std::nullopt;
        return bytes;
    }
    // A 12 MiB file is read from offset 2 MiB, which may fall inside a line or even a character;
    // the bytes up to the first line feed are therefore dropped.
    if (!read_at(fd.get(), size - session_tail_bytes, session_tail_bytes, bytes)) return std::nullopt;
    if (std::size_t first_end = bytes.find('\n'); first_end != std::string::npos) bytes.erase(0, first_end + 1);
    return utf8::repair(bytes);
}

// Calls `line` for each line of `text`; one carriage return before a line feed is not part of it.
template <typename F>
bool for_each_line(std::string_view text, F&& line) {
    // Blank lines are passed on too, but a line feed at the very end opens no further empty line.
    // The walk stops with false as soon as the callback returns false.
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view one = text.substr(begin, (end == std::string_view::npos ? text.size() : end) - begin);
        if (end != std::string_view::npos && one.ends_with('\r')) one.remove_suffix(1);
        if (!line(one)) return false;
        begin = next;
    }
    return true;
}

// Gives null for a value that is no object as well as for an absent key, so lookups can be chained
// without testing types between them. The pointer is into `value` and lives no longer than it.
const json::Map* member(const json::Map& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const json::Map& value, const char* key) {
    const json::Map* found = member(value, key);
    if (found == nullptr || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The view is into the parsed record and must not outlive it. An absent member and an empty string
// look the same here; text_member tells them apart.
std::string_view text_or_empty(const json::Map& value, const char* key) {
    const json::Map* found = member(value, key);
    if (found == nullptr || !found->is_string()) return {};
    return found->get_ref<const std::string&>();
}

// Record kinds the walk reads; a line naming none of them can hold no such record and is not parsed.
// Codex writes these names unescaped, and a line without "\u" escapes spells every string literally.
constexpr std::string_view wanted_words[] = {
    "session_meta", "turn_context",  "task_started", "thread_settings_applied", "error", "stream_error",
    "turn_aborted", "task_complete", "assistant",    "token_usage_record",
};

// A wrong yes, such as a key named "error" in an unrelated record, costs only more parsing. A
// wrong no would lose an event, so doubtful lines are let through.
bool may_hold_wanted_record(std::string_view line) {
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '\\') {
            // An escape of this form could spell a wanted word in other bytes, so the line is left
            // to the parser.
            if (pos + 1 < line.size() && line[pos + 1] == 'u') return true;
            ++pos;  // the escaped character cannot open a string
            continue;
        }
        if (c != '"' || pos + 1 >= line.size()) continue;
        char first = line[pos + 1];
        // These letters must cover the first letters of wanted_words; a word starting with another
        // one would never be found.
        if (first != 's' && first != 't' && first != 'e' && first != 'a') continue;
        std::string_view rest = line.substr(pos + 1);
        for (std::string_view word : wanted_words)
            if (word[0] == first && rest.size() > word.size() && rest.starts_with(word) && rest[word.size()] == '"')
                return true;
    }
    return false;
}

// The record's top-level "type" as far as the line shows it before anything else is built: Codex
// writes it ahead of the payload, so most lines are told apart after a few bytes. None when the line
// ends, breaks off or names its type in another form first; such lines are parsed whole.
class TypePeek : public nlohmann::json_sax<json::Map> {
public:
    std::optional<std::string> type{};

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool string(string_t& text) override {
        // Returning false ends the parse, which here means the type was found and the rest of the
        // line need not be read.
        if (m_depth == 1 && m_type_key) {
            type = text;
            return false;
        }
        return value();
    }
    bool start_object(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        // Keys of nested objects leave the flag alone, so a "type" inside the payload is not
        // mistaken for the record's own.
        if (m_depth == 1) m_type_key = name == "type";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // False when the record's own type is something other than a string. The parse then stops with
    // `type` empty, and the line is parsed whole.
    bool value() { return !(m_depth == 1 && m_type_key); }
    // The test comes before the depth rises, so that an object or array given as the type itself
    // is noticed.
    bool open() {
        if (!value()) return false;
        ++m_depth;
        return true;
    }
    bool close() {
        --m_depth;
        return true;
    }
    int m_depth = 0;
    bool m_type_key = false;
};

std::optional<std::string> peek_record_type(std::string_view line) {
    TypePeek peek;
    // The result is ignored because a parse stopped on purpose also returns false; only the type
    // that was found counts.
    json::Map::sax_parse(line.begin(), line.end(), &peek, nlohmann::detail::input_format_t::json, false);
    return peek.type;
}

// Must agree with the types dispatch handles. A new record kind needs its type here and a word
// from its lines in wanted_words, or it is dropped before dispatch sees it.
bool is_walked_type(std::string_view type) {
    return type == "session_meta" || type == "turn_context" || type == "event_msg" || type == "response_item" ||
           type == "token_usage_record";
}

// The HTTP status Codex files beside a failed turn's message, {"http_connection_failed":
// {"http_status_code":401}}, which the message text itself ("unexpected status 401 …") does not mark.
std::optional<std::uint16_t> codex_error_status(const json::Map& error) {
    const json::Map* info = member(error, "codex_error_info");
    if (info == nullptr || !info->is_object()) return std::nullopt;
    auto status_of = [](const json::Map& object) -> std::optional<std::uint16_t> {
        const json::Map* code = member(object, "http_status_code");
        if (code == nullptr || !code->is_number_integer()) return std::nullopt;
        auto value = code->get<std::int64_t>();
        // The range is tested before the cast to 16 bits, where 65937 would otherwise turn into
        // 401.
        if (value < 100 || value > 599) return std::nullopt;
        return static_cast<std::uint16_t>(value);
    };
    // A code directly in the info object wins; otherwise its members are tried and the first
    // usable one is taken. Members that are no objects yield nothing.
    if (auto status = status_of(*info)) return status;
    for (const auto& [key, inner] : info->items())
        if (auto status = status_of(inner)) return status;
    return std::nullopt;
}

enum class FailureSource { event_msg, response_item };

// The makers below fill this by position, so the order of the fields matters.
struct Failure {
    std::string text{};
    std::optional<std::uint32_t> attempt{};
    std::optional<std::uint16_t> http_status{};
    std::optional<std::string> response_id{};
};

// The retry attempt is read from the raw text, the status from the sanitized text that is also
// shown.
Failure from_raw_text(std::string_view raw) {
    Failure failure{sanitize_diagnostic_text(raw), extract_retry_attempt(raw), std::nullopt, std::nullopt};
    failure.http_status = extract_http_status(failure.text);
    return failure;
}

std::optional<Failure> event_msg_failure(std::string_view kind, const json::Map& payload) {
    if (kind == "error" || kind == "stream_error") {
        // Without a message the kind itself, such as "stream_error", becomes the text, so the
        // failure is still reported.
        auto message = text_member(payload, "message");
        return from_raw_text(message ? *message : std::string(kind));
    }
    if (kind == "turn_aborted") {
        std::string_view reason = text_or_empty(payload, "reason");
        // An interrupted turn, or one without a reason, is not counted as a failed call.
        if (reason.empty() || reason == "interrupted") return std::nullopt;
        return from_raw_text("turn_aborted: " + std::string(reason));
    }
    // task_complete
    const json::Map* error = member(payload, "error");
    // A task that completes without an error is an ordinary end and makes no event.
    if (error == nullptr) return std::nullopt;
    auto diagnostic = error_field_diagnostic(*error);
    if (!diagnostic) return std::nullopt;
    Failure failure{diagnostic->text, diagnostic->attempt, extract_http_status(diagnostic->text), std::nullopt};
    // A status found in the text takes precedence; the structured code only fills the gap.
    if (!failure.http_status) failure.http_status = codex_error_status(*error);
    return failure;
}

std::optional<Failure> response_item_failure(const json::Map& payload) {
    std::optional<ErrorFieldDiagnostic> diagnostic;
    // The message is tried before the error member, and the latter is looked at only when the
    // former gives no diagnostic.
    if (const json::Map* message = member(payload, "message")) diagnostic = error_field_diagnostic(*message);
    if (!diagnostic) {
        if (const json::Map* error = member(payload, "error")) diagnostic = error_field_diagnostic(*error);
    }
    if (!diagnostic) return std::nullopt;
    Failure failure{diagnostic->text, diagnostic->attempt, extract_http_status(diagnostic->text), std::nullopt};
    // The explicit response id is preferred, with the item's own id as a substitute.
    failure.response_id = text_member(payload, "response_id");
    if (!failure.response_id) failure.response_id = text_member(payload, "id");
    return failure;
}

// Endpoint lookups and the bearer of one call share one read of config.toml, made when a session first
// needs it.
class Endpoints {
public:
    std::optional<std::string> resolve(const std::optional<std::string>& provider,
                                       const std::optional<std::string>& endpoint) {
        // An endpoint named by the session is used as it is. For a provider other than these two,
        // or none, the empty endpoint is returned without reading the configuration.
        if (endpoint || (provider != managed_provider_id && provider != "openai")) return endpoint;
        return endpoint_for_provider(provider, endpoint, configured());
    }

    // A line with the managed provider's bearer masked in it, before any of its texts is redacted and cut:
    // a gateway echoing the token in its error is not recognised by the patterns when it is cut in two.
    std::string_view masked(std::string_view line, std::string& scratch) {
        // The result may view either `line` or `scratch`, so both must stay alive while it is
        // used.
        const std::optional<std::string>& bearer = configured().managed_bearer;
        if (!bearer || line.find(*bearer) == std::string_view::npos) return line;
        scratch.assign(line);
        mask_held_secret(scratch, *bearer);
        return scratch;
    }

private:
    const ConfiguredEndpoints& configured() {
        // The outcome is kept even when no home directory is found, so the lookup is not repeated
        // for later lines or sessions.
        if (!m_configured) {
            auto codex_home = shell::codex_home();
            m_configured = codex_home ? read_configured_endpoints(*codex_home) : ConfiguredEndpoints{};
        }
        return *m_configured;
    }

    std::optional<ConfiguredEndpoints> m_configured;
};

// The walk of one file: its running state, and the events it adds to the shared list.
class FileWalk {
public:
    FileWalk(std::string stem, Endpoints& endpoints, std::vector<shell::ActivityEvent>& out, std::size_t limit)
        : m_stem(std::move(stem)), m_endpoints(endpoints), m_out(out), m_limit(limit) {}

    // False once the list is full.
    bool line(std::string_view text) {
        // The filters run from cheap to dear: a scan for words, a parse up to the type, then the
        // full parse. Lines that are dropped or malformed return true, as they do not end the
        // walk.
        if (!may_hold_wanted_record(text)) return true;
        if (auto type = peek_record_type(text); type && !is_walked_type(*type)) return true;
        // Declared ahead of the parse because the masked line may be a view into it.
        std::string scratch;
        auto record = json::parse(m_endpoints.masked(text, scratch));
        if (!record || !record->is_object()) return true;
        const json::Map* type = member(*record, "type");
        if (type == nullptr || !type->is_string()) return true;
        // Static, so the pointer below stays valid; a record without a payload is then handled
        // like one whose members are all absent.
        static const json::Map no_payload = json::Map::object();
        const json::Map* payload = member(*record, "payload");
        if (payload == nullptr) payload = &no_payload;
        return dispatch(type->get_ref<const std::string&>(), *payload, member(*record, "timestamp"));
    }

    // The answer still waiting for its response id goes out without one.
    bool finish() { return flush(); }

private:
    // The facts are copied when the answer is read, so a model or turn named by a later record
    // does not change them.
    struct PendingAnswer {
        CallFacts facts{};
        std::string summary{};
    };

    bool dispatch(std::string_view type, const json::Map& payload, const json::Map* timestamp_value) {
        std::optional<std::string> timestamp;
        if (timestamp_value != nullptr && timestamp_value->is_string()) timestamp = timestamp_value->get<std::string>();

        if (type == "token_usage_record") {
            // Only the usage record can supply the missing id. The answer is released after it
            // even when the record carries none.
            if (m_pending && !m_pending->facts.response_id)
                m_pending->facts.response_id = text_member(payload, "response_id");
            return flush();
        }
        if (type == "session_meta") {
            // Releasing the held answer first keeps events in line order and stops a later usage
            // record from giving its id to the wrong answer. The other branches flush for the same
            // reason.
            if (!flush()) return false;
            // Members that are absent leave the earlier values in place.
            if (auto id = text_member(payload, "id")) m_session_id = std::move(*id);
            if (auto cwd = text_member(payload, "cwd")) m_cwd = std::move(*cwd);
            take_provider_and_endpoint(payload);
            return true;
        }
        if (type == "turn_context") {
            if (!flush()) return false;
            // The start time moves only together with a turn id; a context without one keeps the
            // turn and its start.
            if (auto turn = text_member(payload, "turn_id")) {
                m_turn_id = std::move(*turn);
                m_turn_start = timestamp;
            }
            if (auto model = text_member(payload, "model")) m_model = std::move(*model);
            // Codex writes an effort only when one was chosen: a turn without one runs at the default,
            // not at the effort of the turn before.
            m_effort = text_member(payload, "effort");
            // The effort may instead lie under collaboration_mode, settings, reasoning_effort; a
            // missing level on the way leaves it empty.
            if (!m_effort) {
                if (const json::Map* mode = member(payload, "collaboration_mode"))
                    if (const json::Map* settings = member(*mode, "settings"))
                        m_effort = text_member(*settings, "reasoning_effort");
            }
            take_provider_and_endpoint(payload);
            return true;
        }
        if (type == "event_msg") return event_msg(text_or_empty(payload, "type"), payload, timestamp);
        if (type == "response_item") {
            std::string_view item = text_or_empty(payload, "type");
            if (item == "message" && text_or_empty(payload, "role") == "assistant") {
                if (!flush()) return false;
                return answer(payload, timestamp);
            }
            if (item == "error") {
                if (!flush()) return false;
                auto failure = response_item_failure(payload);
                // No usable diagnostic means no event, and the walk goes on.
                return !failure || failed(FailureSource::response_item, std::move(*failure), timestamp);
            }
        }
        return true;
    }

    // The kinds tested here must also appear in wanted_words, or their lines never arrive.
    bool event_msg(std::string_view kind, const json::Map& payload, const std::optional<std::string>& timestamp) {
        if (kind == "task_started") {
            if (!flush()) return false;
            if (auto turn = text_member(payload, "turn_id")) m_turn_id = std::move(*turn);
            // A new run of the session starts here; nothing is timed from a turn of an earlier run.
            m_turn_start = timestamp;
            return true;
        }
        if (kind == "thread_settings_applied") {
            if (!flush()) return false;
            if (const json::Map* settings = member(payload, "thread_settings"))
                if (auto provider = provider_from_payload(*settings)) m_provider = std::move(*provider);
            return true;
        }
        if (kind == "error" || kind == "stream_error" || kind == "turn_aborted" || kind == "task_complete") {
            if (!flush()) return false;
            auto failure = event_msg_failure(kind, payload);
            return !failure || failed(FailureSource::event_msg, std::move(*failure), timestamp);
        }
        return true;
    }

    // Each value is replaced only when the payload names a new one, so a provider given at the
    // session's start holds for later turns.
    void take_provider_and_endpoint(const json::Map& payload) {
        if (auto provider = provider_from_payload(payload)) m_provider = std::move(*provider);
        if (auto endpoint = endpoint_from_payload(payload)) m_endpoint = std::move(*endpoint);
    }

    CallFacts facts_now(const std::string& timestamp) {
        CallFacts facts;
        facts.session_id = session_part();
        facts.turn_id = m_turn_id;
        facts.cwd = m_cwd;
        facts.model = m_model;
        facts.reasoning_effort = m_effort;
        facts.provider = m_provider;
        // Resolved for each event, since the provider may change in the middle of a session.
        facts.endpoint = m_endpoints.resolve(m_provider, m_endpoint);
        facts.started_at = m_turn_start;
        facts.completed_at = timestamp;
        return facts;
    }

    bool answer(const json::Map& payload, const std::optional<std::string>& timestamp) {
        // An answer without a time is dropped, as the time becomes both the event's own and the
        // call's completion.
        if (!timestamp || timestamp->empty()) return true;
        PendingAnswer pending{facts_now(*timestamp), "LLM 请求"};
        pending.facts.response_id = answer_response_id(payload);
        // With model "m" and effort "high" the summary reads "LLM 请求 · m · high". An effort
        // without a model is not shown.
        if (m_model) {
            pending.summary += std::string(summary_separator) + *m_model;
            if (m_effort) pending.summary += std::string(summary_separator) + *m_effort;
        }
        m_pending = std::move(pending);
        // Codex files the response id on the usage record that follows the answer.
        if (m_pending->facts.response_id) return flush();
        return true;
    }

    bool failed(FailureSource source, Failure failure, const std::optional<std::string>& timestamp) {
        if (!timestamp || timestamp->empty()) return true;
        CallFacts facts = facts_now(*timestamp);
        facts.attempt = failure.attempt;
        // Copied and not moved, because the same text is handed to emit below as the event's
        // error.
        facts.error = failure.text;
        facts.response_id = std::move(failure.response_id);
        facts.http_status = failure.http_status;
        std::string summary = "LLM 请求失败";
        // A failure reported as a response item does not name the model in its summary, though its
        // facts still hold it.
        if (source == FailureSource::event_msg && m_model) summary += std::string(summary_separator) + *m_model;
        return emit("llmerr-", "llm.error", std::move(summary), "failed", std::move(facts), std::move(failure.text));
    }

    bool flush() {
        // With nothing held back this still tells whether there is room, so callers can treat the
        // result alike in both cases.
        if (!m_pending) return m_out.size() < m_limit;
        PendingAnswer pending = std::move(*m_pending);
        // Moving the value out leaves the optional engaged; without the reset the same answer
        // would go out again at the next flush.
        m_pending.reset();
        return emit("llm-", "llm.message", std::move(pending.summary), "ok", std::move(pending.facts), std::nullopt);
    }

    bool emit(std::string_view id_prefix, std::string_view type, std::string summary, std::string_view status,
              CallFacts facts, std::optional<std::string> error) {
        shell::ActivityEvent event;
        // Answers and failures share one counter per file: in session "abc" an answer followed by
        // a failure gives "llm-abc-0" and "llmerr-abc-1".
        event.id = std::string(id_prefix) + facts.session_id + "-" + std::to_string(m_number++);
        event.ts = facts.completed_at;
        event.type = type;
        event.summary = std::move(summary);
        event.status = status;
        event.payload = diagnostic_payload(facts);
        event.error = std::move(error);
        m_out.push_back(std::move(event));
        // The event that fills the list is kept, and false then tells the callers to add no more.
        // They must heed it before the next emit, or the limit is passed.
        return m_out.size() < m_limit;
    }

    // The tail of a large file may lack the session_meta record at its head, in which case the
    // file's stem stands in for the id.
    std::string session_part() const { return m_session_id.empty() ? m_stem : m_session_id; }

    std::string m_stem;
    // The walk owns neither the endpoints nor the list; both must outlive it.
    Endpoints& m_endpoints;
    std::vector<shell::ActivityEvent>& m_out;
    std::size_t m_limit;

    std::string m_session_id;
    // The values last named by the records read so far, empty until one names them.
    std::optional<std::string> m_cwd, m_model, m_effort, m_provider, m_endpoint, m_turn_id, m_turn_start;
    std::optional<PendingAnswer> m_pending;
    std::uint64_t m_number = 0;
};

// A stem that is not valid UTF-8 gives an empty string, since it would otherwise end up in event
// ids.
std::string file_stem(const std::filesystem::path& path) {
    std::string stem = path.stem().native();
    return utf8::is_valid(stem) ? stem : std::string();
}

std::filesystem::file_time_type modified_or_epoch(const std::filesystem::path& path) {
    std::error_code error;
    auto time = std::filesystem::last_write_time(path, error);
    // A file whose time cannot be read is dated 1970, which puts it behind files with later times
    // but does not exclude it.
    if (error) return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point{});
    return time;
}

}  // namespace

bool first_user_text_is_routine_heartbeat(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    std::string window(heartbeat_window_bytes, '\0');
    ssize_t got;
    // A read interrupted by a signal is repeated; otherwise one read is enough, and a shorter file
    // simply gives a shorter window.
    do {
        got = ::read(fd.get(), window.data(), window.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    window.resize(static_cast<std::size_t>(got));
    // The window may end in the middle of a character, hence the repair. A line cut off there does
    // not parse and is passed over.
    window = utf8::repair(window);

    // Stays empty when the window shows no message of the user's own, and the session then counts
    // as no heartbeat.
    std::optional<bool> decided;
    for_each_line(window, [&](std::string_view line) {
        // In this callback true means to look at the next line; false comes only once a message
        // has decided.
        if (auto type = peek_record_type(line); type && *type != "response_item") return true;
        auto record = json::parse(line);
        if (!record || text_or_empty(*record, "type") != "response_item") return true;
        const json::Map* payload = member(*record, "payload");
        if (payload == nullptr || text_or_empty(*payload, "type") != "message" ||
            text_or_empty(*payload, "role") != "user")
            return true;
        // Harness texts (environment context, instructions) carry their own kinds: the user's own
        // message decides.
        if (const json::Map* meta = member(*payload, "internal_chat_message_metadata_passthrough")) {
            const json::Map* kinds = member(*meta, "content_item_kinds");
            if (kinds != nullptr && kinds->is_array()) {
                bool any_text = false, user_text = false;
                for (const auto& kind : *kinds) {
                    if (!kind.is_string()) continue;
                    any_text = true;
                    user_text = user_text || kind == "user.text";
                }
                // A message with kinds listed but no "user.text" among them is passed over.
                // Without a single readable kind it is taken as the user's own.
                if (any_text && !user_text) return true;
            }
        }
        std::string text;
        if (const json::Map* content = member(*payload, "content"); content != nullptr && content->is_array()) {
            bool first = true;
            for (const auto& part : *content) {
                const json::Map* part_text = member(part, "text");
                if (part_text == nullptr || !part_text->is_string()) continue;
                // Text parts are joined by line feeds, so words of neighbouring parts do not run
                // together; parts without text add nothing.
                if (!first) text += '\n';
                text += part_text->get_ref<const std::string&>();
                first = false;
            }
        } else {
            text = message_text_fallback(*payload).value_or("");
        }
        decided = ascii_lower(text).find(heartbeat_phrase) != std::string::npos;
        return false;
    });
    return decided.value_or(false);
}

std::vector<shell::ActivityEvent> extract_llm_message_events_from_paths(std::vector<std::filesystem::path> paths,
                                                                        std::size_t limit) {
    std::vector<shell::ActivityEvent> out;
    if (limit == 0) return out;
    std::vector<std::pair<std::filesystem::file_time_type, std::size_t>> order;
    order.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) order.emplace_back(modified_or_epoch(paths[i]), i);
    // Newest first, and stable, so files of equal time keep the order they were given in. Events
    // of one file stay in line order, so the result as a whole is not sorted by time.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    // Shared by the walks below, so the configuration is read at most once per call.
    Endpoints endpoints;
    for (const auto& [time, index] : order) {
        if (out.size() >= limit) break;
        const auto& path = paths[index];
        auto text = read_session_text(path);
        // The heartbeat test opens the file again because `text` may hold only the tail of a large
        // file, while the deciding message stands near its head.
        if (!text || first_user_text_is_routine_heartbeat(path)) continue;
        FileWalk walk(file_stem(path), endpoints, out, limit);
        // False means the list is full, which ends the loop over the files and not just this one.
        if (!for_each_line(*text, [&](std::string_view line) { return walk.line(line); })) break;
        // The file's last answer may still be waiting for an id, and would be lost without this
        // call.
        if (!walk.finish()) break;
    }
    return out;
}

std::vector<shell::ActivityEvent> extract_llm_message_events(std::size_t limit) {
    auto codex_home = shell::codex_home();
    // Tested before the directory is searched, so a limit of zero costs no file access there.
    if (!codex_home || limit == 0) return {};
    std::vector<std::filesystem::path> paths;
    collect_rollouts(*codex_home / "sessions", paths);
    return extract_llm_message_events_from_paths(std::move(paths), limit);
}

}  // namespace quarn::history
