/*
 * Connects the history commands to the functions that read or export the data, and turns their
 * results into JSON text. Lists go through array_text, exported texts become one JSON string, and
 * a command with nothing to answer returns the text "null". Handlers keep no state between calls.
 * The session list is the one command that also sends an event before its answer is ready.
 */
#include "history/commands.hpp"

#include "history/activity/activity_read.hpp"
#include "history/activity/audit_index.hpp"
#include "history/memories/codex_memories.hpp"
#include "history/sessions/session_list.hpp"
#include "history/sessions/transcript.hpp"

namespace quarn::history {
namespace {

using shell::CommandArgs;

// T needs a to_json() whose result fits into a json::Record array. The order of the items is kept,
// and an empty list gives "[]" rather than null.
template <typename T>
std::string array_text(const std::vector<T>& items) {
    json::Record out = json::Record::array();
    for (const auto& item : items) out.push_back(item.to_json());
    return json::dump(out);
}

}  // namespace

void bind_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "codex_sessions", [](const CommandArgs&, const AppHandle& app) -> Result<std::string> {
        // The rows that lead the list go to the page while the rest is read; the answer is the whole list.
        FirstRows first;
        // Without an app there is nowhere to emit to, so the callback stays empty and only the
        // final answer carries rows. It holds app by reference and must therefore not be kept
        // beyond this call.
        if (app)
            first = [&app](const std::vector<SessionMeta>& rows) {
                (void)app->emit(shell::find_command("codex_sessions")->event, array_text(rows));
            };
        return array_text(codex_sessions(first));
    });
    shell::bind_row(handlers, "codex_session_transcript",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        return array_text(session_transcript(args.text("id")));
                    });
    shell::bind_row(handlers, "export_session_markdown",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        return json::string_text(export_session_markdown(args.text("id")));
                    });
    shell::bind_row(handlers, "codex_memories", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        // TRY leaves the handler with the reader's error, so a failed read reaches the caller as
        // an error and not as an empty list.
        return array_text(TRY(codex_memories()));
    });
    shell::bind_row(handlers, "activity_log", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return array_text(activity_log());
    });
    shell::bind_row(handlers, "record_client_error",
                    [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
                        record_client_error(args.text("message"), args.optional_text("kind"));
                        return std::string("null");
                    });
    shell::bind_row(handlers, "audit_log", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return array_text(audit_log());
    });
    shell::bind_row(handlers, "export_activity_audit", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::string_text(export_activity_audit());
    });
}

}  // namespace quarn::history
