/*
 * Binds the three report commands to their blocking functions. The version and token rows hand
 * back the reply body or its error, while the error row always answers "null", whatever became of
 * the report.
 */
#include "history/reports/commands.hpp"

#include "history/reports/error_report.hpp"
#include "history/reports/feedback_token.hpp"
#include "history/reports/version_report.hpp"
#include "platform/base/json.hpp"

namespace quarn::history {
namespace {

using shell::CommandArgs;

// The body reaches the page unparsed, as one JSON string.
Result<std::string> body_text(Result<std::string> body) {
    if (!body) return fail(body.error());
    return json::string_text(*body);
}

// Copies the text, since send_error_report takes optional strings and not views; none stays none.
std::optional<std::string> owned(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

void bind_report_commands(shell::CommandHandlers& handlers) {
    shell::bind_row(handlers, "report_version", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return body_text(report_version_blocking(args.text("adminUrl")));
    });
    shell::bind_row(handlers, "feedback_token", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        return body_text(feedback_token_blocking(args.text("adminUrl")));
    });
    shell::bind_row(handlers, "report_error", [](const CommandArgs& args, const AppHandle&) -> Result<std::string> {
        // Calls the blocking sender directly instead of report_error: the row already runs on its
        // own thread, so a second one would gain nothing.
        send_error_report(args.text("message"), owned(args.optional_text("stack")), owned(args.optional_text("kind")));
        return std::string("null");
    });
}

}  // namespace quarn::history
