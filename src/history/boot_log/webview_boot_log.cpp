/*
 * Appends one JSON line per accepted start-up stage to a size-limited log in the Codex home. The
 * command row and direct callers all go through record_webview_boot_event, which checks the words
 * against two fixed lists, builds the line and only then takes the lock for the file work. Nothing
 * is reported back: an unknown stage, a missing home or a failed open simply ends the call.
 */
#include "history/boot_log/webview_boot_log.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <system_error>

#include "platform/base/fd_io.hpp"
#include "platform/base/json.hpp"
#include "platform/base/unicode.hpp"
#include "platform/paths.hpp"
#include "platform/poisonable_mutex.hpp"
#include "platform/time_stamp.hpp"
#include "shell/app_globals.hpp"
#include "shell/boot_stage.hpp"

namespace quarn::history {
namespace {

constexpr std::array<std::string_view, 19> stages = {
    "window-build-started",
    "window-build-failed",
    "window-built",
    "webview-layout-unavailable",
    "webview-layout-ready",
    "webview-layout-empty",
    "webview-layout-detached",
    "page-load-started",
    "page-load-finished",
    "script-injected",
    "dom-ready",
    "boot-reload",
    "boot-timeout",
    "user-reload",
    "script-error",
    "unhandled-rejection",
    "ui-ready",
    "ui-sentinel-hidden",
    "root-committed",
};

// Words are matched whole and case-sensitively: "TypeError" is kept, while "TypeError: x is null"
// is not.
constexpr std::array<std::string_view, 19> details = {
    "Error",
    "TypeError",
    "EvalError",
    "RangeError",
    "SyntaxError",
    "ReferenceError",
    "URIError",
    "AggregateError",
    "string",
    "object",
    "number",
    "bigint",
    "symbol",
    "boolean",
    "function",
    "undefined",
    "login",
    "workspace",
    shell::window_layer_word,
};

// Holds the size check, the open and the write together. Without it two threads could both find
// the file full, and the second truncation would drop the line the first had just written.
PoisonableMutex<> WEBVIEW_BOOT_LOG_LOCK;

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
    for (auto w : list)
        if (w == word) return true;
    return false;
}

}  // namespace

bool is_webview_boot_stage(std::string_view stage) {
    return listed(stages, stage);
}
bool is_webview_boot_detail(std::string_view detail) {
    return listed(details, detail);
}

void record_webview_boot_event(std::string_view stage, std::optional<std::string_view> detail) {
    std::string_view trimmed = unicode::trim(stage);
    if (!is_webview_boot_stage(trimmed)) return;
    std::optional<std::string> kept;
    if (detail) {
        std::string_view d = unicode::trim(*detail);
        // An unlisted detail costs only the detail: the stage is still recorded, with null in its
        // place.
        if (is_webview_boot_detail(d)) kept = std::string(d);
    }
    auto home = shell::codex_home();
    if (!home) return;

    json::Map record = json::Map::object();
    record["detail"] = kept ? json::Map(*kept) : json::Map(nullptr);
    record["platform"] = "macos";
    record["stage"] = std::string(trimmed);
    record["ts"] = shell::now_rfc3339();
    record["version"] = shell::client_version();
    std::string line = json::dump(record) + "\n";

    auto locked = WEBVIEW_BOOT_LOG_LOCK.lock();  // a poisoned lock still guards the write
    std::error_code ec;
    std::filesystem::create_directories(*home, ec);
    auto path = *home / std::string(webview_boot_log_file);
    auto size = std::filesystem::file_size(path, ec);
    // For a missing file ec is set, so the append branch creates it. At 65536 bytes or more the
    // file starts again with this line alone; at 65535 it still appends, so the size can pass the
    // limit by less than one line.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (!ec && size >= webview_boot_log_limit ? O_TRUNC : O_APPEND);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return;
    (void)write_all(fd, line);  // a lost boot record is not worth a report
    ::close(fd);
}

void bind_boot_log_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "webview_boot_event",
                    [](const shell::CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        record_webview_boot_event(args.text("stage"), args.optional_text("detail"));
                        return std::string("null");
                    });
}

}  // namespace quarn::history
