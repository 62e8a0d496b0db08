/*
 * Carries a page call from its name to its answer. The row from the command table, the bound work
 * and the arguments from read_args must all be there before anything runs. The row's delivery then
 * decides the path: the work runs inside the call, or on a new thread that ends in deliver or, for
 * a later answer through dispatch_to, in the reply posted to the main thread. Threads get their
 * own copies of the work and the arguments, so they do not depend on the handler maps.
 */
#include "commands/dispatcher.hpp"

#include <cstdlib>

#include "build_settings.hpp"
#include "commands/relay_state.hpp"
#include "commands/reply_envelope.hpp"
#include "platform/base/json.hpp"
#include "platform/log.hpp"
#include "platform/thread.hpp"

namespace quarn::shell {
namespace {

std::string rejection(const CommandSpec& row, const std::string& error) {
    if (row.rejection == Rejection::message_object) return json::dump(json::Map{{"message", error}});
    return json::string_text(error);
}

// A value is already JSON text and passes through unchanged; only an error still has to be
// encoded.
Answer answer_of(const CommandSpec& row, Result<std::string> value) {
    if (!value) return Answer{false, rejection(row, value.error())};
    return Answer{true, std::move(*value)};
}

// Runs on the worker thread: hands the work's result to the page the way the row says.
void deliver(const CommandSpec& row, const CommandArgs& args, const Result<std::string>& result, const AppHandle& app) {
    switch (row.delivery) {
        // The row's delivery is passed on so that reply_envelope can pick the shape. A failed
        // broadcast is dropped without a log line.
        case Delivery::envelope:
        case Delivery::voice_envelope:
        case Delivery::policy_envelope:
        case Delivery::update_envelope:
            (void)app->emit(row.event, reply_envelope(row.delivery, args.text("reqId"), result));
            return;
        case Delivery::plain_event: {
            // With no envelope to carry an error, a failure is only logged and the page receives
            // no event.
            if (!result) {
                log::line(row.name, result.error());
                return;
            }
            auto sent = app->emit(row.event, *result);
            if (!sent && !row.emit_failure_line.empty()) log::tagged(std::string(row.emit_failure_line) + sent.error());
            return;
        }
        // For no_event the result is dropped, errors included, so such work must report its own
        // failures. The two answer kinds are handled before a thread would reach deliver.
        case Delivery::no_event:
        case Delivery::answer:
        case Delivery::later_answer:
            return;
    }
}

}  // namespace

Result<std::string> null_on_success(const Result<void>& done) {
    if (!done) return fail(done.error());
    return std::string("null");
}

Result<void> CommandHandlers::bind(std::string_view name, CommandWork work) {
    if (!find_command(name)) return fail("no command " + std::string(name) + " in the command table");
    // Binding a name again replaces its earlier work.
    m_work[std::string(name)] = std::move(work);
    return {};
}

void bind_row(CommandHandlers& handlers, std::string_view name, CommandWork work) {
    if (auto bound = handlers.bind(name, std::move(work)); !bound) {
        log::line("commands", bound.error());
        std::abort();
    }
}

Result<void> CommandHandlers::bind_started(std::string_view name, StartedHook hook) {
    const CommandSpec* row = find_command(name);
    if (!row) return fail("no command " + std::string(name) + " in the command table");
    // These rows are refused because invoke_handler answers them before it looks for a hook, so
    // the hook would never run.
    if (row->delivery == Delivery::answer || row->delivery == Delivery::later_answer)
        return fail("command " + std::string(name) + " has no started step");
    m_started[std::string(name)] = std::move(hook);
    return {};
}

void bind_started_row(CommandHandlers& handlers, std::string_view name, StartedHook hook) {
    if (auto bound = handlers.bind_started(name, std::move(hook)); !bound) {
        log::line("commands", bound.error());
        std::abort();
    }
}

// The pointer leads into the map and stays good when other names are bound later, but not beyond
// the life of the handlers.
const CommandWork* CommandHandlers::find(std::string_view name) const {
    auto it = m_work.find(name);
    return it == m_work.end() ? nullptr : &it->second;
}

const StartedHook* CommandHandlers::find_started(std::string_view name) const {
    auto it = m_started.find(name);
    return it == m_started.end() ? nullptr : &it->second;
}

CommandHandlers builtin_handlers() {
    CommandHandlers handlers;
    bind_row(handlers, "relay_stop", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        bridge::relay_stop();
        return std::string("false");
    });
    bind_row(handlers, "relay_status", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::bool_text(bridge::RELAY_RUNNING.load());
    });
    bind_row(handlers, "voice_sidecar_local_token", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json::string_text(build_settings::managed_key_placeholder);
    });
    return handlers;
}

std::optional<Answer> invoke_handler(const CommandHandlers& handlers, std::string_view name, const CallBody& body,
                                     const AppHandle& app) {
    const CommandSpec* row = find_command(name);
    const CommandWork* work = handlers.find(name);
    // A row without bound work is treated like an unknown name.
    if (!row || !work) return std::nullopt;

    auto args = read_args(*row, body);
    if (!args) return Answer{false, json::string_text(args.error())};

    if (row->delivery == Delivery::answer || row->delivery == Delivery::later_answer)
        return answer_of(*row, (*work)(*args, app));

    const StartedHook* hook = handlers.find_started(name);
    auto before_start = std::chrono::steady_clock::now();
    std::optional<CommandArgs> hook_args;
    // The copy is made now because the arguments are moved into the thread's closure below.
    if (hook) hook_args = *args;
    auto started = start_thread(
        row->name, [row, args = std::move(*args), work = *work, app] { deliver(*row, args, work(args, app), app); });
    if (!started) return Answer{false, json::string_text(std::string(row->name) + ": " + started.error())};
    // The thread may already be running, or even done, when the hook is called, so the hook cannot
    // count on coming before the work.
    if (hook) (*hook)(*hook_args, before_start);
    // This null says only that the thread started; the outcome of the work is not known yet.
    return Answer{true, "null"};
}

Answer dispatch(const CommandHandlers& handlers, std::string_view name, const CallBody& body, const AppHandle& app) {
    if (auto answer = invoke_handler(handlers, name, body, app)) return std::move(*answer);
    return Answer{false, json::string_text("Command " + std::string(name) + " not found")};
}

void dispatch_to(const CommandHandlers& handlers, std::string_view name, const CallBody& body, const AppHandle& app,
                 Reply reply) {
    const CommandSpec* row = find_command(name);
    const CommandWork* work = handlers.find(name);
    // Calls that are not a bound later answer, unknown names included, get their reply before this
    // function returns.
    if (!row || !work || row->delivery != Delivery::later_answer) return reply(dispatch(handlers, name, body, app));
    auto args = read_args(*row, body);
    if (!args) return reply(Answer{false, json::string_text(args.error())});
    // Shared because both the thread's closure and the refused-start path below need the reply;
    // just one of them uses it.
    auto shared_reply = std::make_shared<Reply>(std::move(reply));
    auto started = start_thread(row->name, [row, args = std::move(*args), work = *work, app, shared_reply] {
        Answer answer;
        // The page waits for this answer: a failure still gives one.
        try {
            answer = answer_of(*row, work(args, app));
        } catch (const std::exception& e) {
            // The exception's text goes to the log alone, while the page gets a general message
            // such as "codex_status failed: internal error".
            log::line(row->name, std::string("failed: ") + e.what());
            answer = Answer{false, json::string_text(std::string(row->name) + " failed: internal error")};
        }
        // The reply is called on the main thread, not on this worker, and the answer moves into
        // the closure because this scope ends before it runs.
        app->post_to_main([shared_reply, answer = std::move(answer)] { (*shared_reply)(answer); });
    });
    if (!started) (*shared_reply)(Answer{false, json::string_text(std::string(row->name) + ": " + started.error())});
}

}  // namespace quarn::shell
