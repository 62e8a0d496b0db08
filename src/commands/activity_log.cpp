/*
 * Builds one JSON record per activity and appends it as a line to the activity log in the Codex
 * home folder. The payload is cleaned first, then given its default diagnostic keys, and summary
 * and error text pass through the same text filter. The finished line is written under a mutex
 * shared by the threads of this process. Failures to open or write go to the process log and are
 * not returned, so a caller cannot tell that a record was lost.
 */
#include "commands/activity_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/base/ascii.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "platform/time_stamp.hpp"
#include "text/redaction.hpp"

namespace quarn::shell {
namespace {

using u128 = unsigned __int128;

// Names here must be in lower case, because keys are lowered before they are compared.
constexpr std::array omitted_keys{"input",    "prompt",   "output",     "content",
                                  "response", "messages", "tool_calls", "response_body"};

bool is_catalog_type(std::string_view type) {
    return type.size() >= 8 && (type.starts_with("catalog.") || type.starts_with("catalog_"));
}

void add_default_keys(json::Map& payload, std::string_view type, std::string_view status) {
    // Only fills gaps: a key the payload already has keeps its value, even when that value is
    // null.
    auto put = [&](const char* key, json::Map value) {
        if (!payload.contains(key)) payload[key] = std::move(value);
    };
    bool config = type == "config.sync";
    bool catalog = !config && is_catalog_type(type);
    put("diagnostic_origin", config ? "quarn_config" : catalog ? "quarn_plugin_readback" : "local_client");
    // A stage is named only for the status "failed". Type "catalog.sync" with that status gives
    // "plugin_readback"; with any other status the key is present but null.
    put("failure_stage", status == "failed" ? json::Map(config    ? "config_readback"
                                                        : catalog ? "plugin_readback"
                                                                  : "local_runtime")
                                            : json::Map(nullptr));
    put("gateway_request_id_state", "unavailable");
    put("gateway_request_id_reason", "not_an_llm_transport_event");
}

// Null and true/false say only whether something is there; any other value under a secret's name may
// be the secret itself, in whatever shape.
bool holds_data(const json::Map& value) {
    return !value.is_null() && !value.is_boolean();
}

// One append at a time in this process: a write the file takes only in part (a full disk, a signal,
// a pipe in its place) is continued, and another thread's line must not land in between.
std::mutex append_mutex;

void append_line(const std::filesystem::path& file, const std::string& line) {
    std::lock_guard lock(append_mutex);
    std::error_code ignored;
    // An error here is ignored because the open below then fails too and is logged.
    std::filesystem::create_directories(file.parent_path(), ignored);
    // A link planted in place of the log would send every record to its target: it is not followed.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log::tagged(std::string("activity 打开失败: ") + std::strerror(errno));
        return;
    }
    // The log describes the user's accounts: a file left readable by others from before is narrowed.
    struct stat st {};
    // Group and other bits are dropped and the owner's kept: 0644 has 044 set under the mask 077
    // and becomes 0600.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) (void)::fchmod(fd, st.st_mode & 0700);
    if (int error = write_all(fd, line); error != 0)
        log::tagged(std::string("activity 写入失败: ") + std::strerror(error));
    ::close(fd);
}

}  // namespace

json::Record ActivityEvent::to_json() const {
    json::Record out = json::Record::object();
    out["id"] = id;
    out["ts"] = ts;
    out["type"] = type;
    out["summary"] = summary;
    out["status"] = status;
    // The payload is a different JSON type from the record, so it crosses over by being written
    // out as text and parsed again.
    out["payload"] = json::Record::parse(json::dump(payload));
    if (error) out["error"] = *error;
    return out;
}

std::string activity_id() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // The seed mixes the clock in nanoseconds, the process number in the top 32 bits and a stack
    // address, which differs between threads running at the same moment. The three shift steps
    // spread these bits over the whole number, and each can be undone, so different seeds stay
    // different.
    u128 x = nanos > 0 ? static_cast<u128>(nanos) : 0;
    int local = 0;
    x ^= static_cast<u128>(static_cast<std::uint32_t>(::getpid())) << 96;
    x ^= static_cast<u128>(reinterpret_cast<std::uintptr_t>(&local));
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::string out(32, '0');
    // Fills the text from its last digit backwards, four bits at a time; leading zeros stay, so
    // the id is always 32 digits long.
    for (int i = 31; i >= 0; --i, x >>= 4) out[static_cast<std::size_t>(i)] = "0123456789abcdef"[unsigned(x & 0xF)];
    return out;
}

void sanitize_activity_payload(json::Map& payload) {
    if (payload.is_string()) {
        payload = history::sanitize_diagnostic_text(payload.get_ref<const std::string&>());
    } else if (payload.is_array()) {
        for (auto& item : payload) sanitize_activity_payload(item);
    } else if (payload.is_object()) {
        for (auto& [key, value] : payload.items()) {
            std::string lowered = ascii_lower(key);
            // The omitted names are tested first and replace the value whatever its type, so whole
            // nested messages vanish. A secret's name is tested next, and only what is left is
            // searched further down. A "Prompt" key is thus omitted despite its capital, and false
            // under a secret's name stays false.
            if (std::find(omitted_keys.begin(), omitted_keys.end(), lowered) != omitted_keys.end())
                value = "<omitted>";
            else if (history::is_secret_key_name(key) && holds_data(value))
                value = history::redacted_value;
            else
                sanitize_activity_payload(value);
        }
    }
}

void record_activity(std::string_view type, std::string_view summary, std::string_view status, json::Map payload,
                     std::optional<std::string> error) {
    auto folder = codex_home();
    if (!folder) {
        log::line("activity", "无法解析 HOME，跳过记录");
        return;
    }
    // Cleaning runs before the defaults are added, so the fixed diagnostic values are not
    // themselves filtered. A payload that is not an object is cleaned too but gets no defaults,
    // having no keys to hold them.
    sanitize_activity_payload(payload);
    if (payload.is_object()) add_default_keys(payload, type, status);
    ActivityEvent event{.id = activity_id(),
                        .ts = now_rfc3339(),
                        .type = std::string(type),
                        .summary = history::sanitize_diagnostic_text(summary),
                        .status = std::string(status),
                        .payload = std::move(payload)};
    if (error) event.error = history::sanitize_diagnostic_text(*error);
    // The line feed is joined to the record beforehand so that both go out in one append under the
    // lock.
    append_line(*folder / activity_file_name, json::dump(event.to_json()) + "\n");
}

}  // namespace quarn::shell
