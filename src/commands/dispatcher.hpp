// dispatcher.hpp — the one entry for the page's commands.
// Looks the name up in the command table, reads the arguments, runs the bound handler and turns its
// value or error into the answer. Thread rows answer null at once and broadcast their result later:
// a ReplyEnvelope on the row's reply event, or the payload as a plain event.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_args.hpp"
#include "commands/command_table.hpp"
#include "platform/base/result.hpp"
#include "platform/host.hpp"

namespace quarn::shell {

// What the page receives: a JSON text that resolves (ok) or rejects the call.
struct Answer {
    bool ok = true;
    std::string json{};
};

// A command's work: its value as a JSON text, or its error text. Runs on the main thread for answer
// rows, on a new thread for the others.
using CommandWork = std::function<Result<std::string>(const CommandArgs&, const AppHandle&)>;

// A thread row's step on the main thread once its thread has started, given the time taken just
// before the start; it does not run when the thread was refused.
using StartedHook = std::function<void(const CommandArgs&, std::chrono::steady_clock::time_point)>;

class CommandHandlers {
public:
    // Binds `work` to a row of the command table; fails for a name the table does not have.
    [[nodiscard]] Result<void> bind(std::string_view name, CommandWork work);
    // Gives a thread row its started step; fails for a name the table does not have or an answer row.
    [[nodiscard]] Result<void> bind_started(std::string_view name, StartedHook hook);
    const CommandWork* find(std::string_view name) const;
    const StartedHook* find_started(std::string_view name) const;

private:
    std::map<std::string, CommandWork, std::less<>> m_work;
    std::map<std::string, StartedHook, std::less<>> m_started;
};

// bind(), for the app's own bindings: a name the table does not have is a bug there, reported on
// standard error before the process stops.
void bind_row(CommandHandlers& handlers, std::string_view name, CommandWork work);
// bind_started(), with bind_row()'s handling of a wrong name.
void bind_started_row(CommandHandlers& handlers, std::string_view name, StartedHook hook);

// A handler's value for work that answers nothing: null, or the work's error.
[[nodiscard]] Result<std::string> null_on_success(const Result<void>& done);

// The rows the dispatcher answers itself: relay_stop, relay_status, voice_sidecar_local_token.
CommandHandlers builtin_handlers();

// None when the name has no row or no handler yet: the framework then rejects the call as unknown.
std::optional<Answer> invoke_handler(const CommandHandlers& handlers, std::string_view name, const CallBody& body,
                                     const AppHandle& app);

// invoke_handler, with the framework's answer for an unknown name: "Command NAME not found". A later
// answer row runs inside the call here.
Answer dispatch(const CommandHandlers& handlers, std::string_view name, const CallBody& body, const AppHandle& app);

// Hands a call its answer.
using Reply = std::function<void(Answer)>;

// dispatch for the page: a later answer row's work runs on a thread of its own, and `reply` gets its
// answer through the main thread; every other call is answered inside this one.
void dispatch_to(const CommandHandlers& handlers, std::string_view name, const CallBody& body, const AppHandle& app,
                 Reply reply);

}  // namespace quarn::shell
