/*
 * Turns a named call from the page into an answer. A command needs both a row in the command table
 * and bound work; its arguments are read as the row describes. Rows with the answer delivery run
 * on the calling thread and return their value directly. For the others a thread is started, the
 * page gets "null" at once, and deliver later sends the result as an event if the row asks for
 * one.
 */
#include "shell/dispatcher.hpp"

#include "bridge/relay_state.hpp"
#include "build_settings.hpp"
#include "platform/base/json.hpp"
#include "platform/log.hpp"
#include "platform/thread.hpp"
#include "shell/reply_envelope.hpp"

namespace quarn::shell {
namespace {

// The row picks the shape of an error the work returns: {"message":"x"} or the bare string "x".
std::string rejection(const CommandSpec& spec, const std::string& error) {
    if (spec.rejection == Rejection::message_object) return json::dump(json::Map{{"message", error}});
    return json_string(error);
}

// Runs on the worker thread: hands the work's result to the page the way the row says.
void deliver(const CommandSpec& spec, const CommandArgs& args, const Result<std::string>& result,
             const AppHandle& app) {
    switch (spec.delivery) {
        case Delivery::envelope:
        case Delivery::voice_envelope:
        case Delivery::policy_envelope:
        case Delivery::update_envelope:
            (void)app->emit(spec.event, reply_envelope(spec.delivery, args.text("reqId"), result));
            return;
        case Delivery::plain_event: {
            if (!result) {
                // The event has no place for an error, so a failure reaches the log and not the
                // page.
                log::line(spec.name, result.error());
                return;
            }
            auto sent = app->emit(spec.event, *result);
            if (!sent && !spec.emit_failure_line.empty())
                log::write_line(std::string(spec.emit_failure_line) + sent.error());
            return;
        }
        case Delivery::no_event:
        // Not reached from invoke_handler, which returns such values itself; listed so the switch
        // covers the case.
        case Delivery::answer:
            return;
    }
}

}  // namespace

std::string json_string(std::string_view text) { return json::dump(json::Map(std::string(text))); }

Result<void> CommandHandlers::bind(std::string_view name, CommandWork work) {
    // A name without a table row is refused, since invoke_handler could never run it. Binding a
    // known name again replaces its work.
    if (!find_command(name)) return fail("no command " + std::string(name) + " in the command table");
    m_work[std::string(name)] = std::move(work);
    return {};
}

const CommandWork* CommandHandlers::find(std::string_view name) const {
    auto it = m_work.find(name);
    return it == m_work.end() ? nullptr : &it->second;
}

CommandHandlers builtin_handlers() {
    CommandHandlers handlers;
    (void)handlers.bind("relay_stop", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        // The reply is the state after the stop, in the same JSON form that relay_status gives.
        bridge::RELAY_RUNNING.exchange(false);
        return std::string("false");
    });
    (void)handlers.bind("relay_status", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return std::string(bridge::RELAY_RUNNING.load() ? "true" : "false");
    });
    (void)handlers.bind("voice_sidecar_local_token", [](const CommandArgs&, const AppHandle&) -> Result<std::string> {
        return json_string(build_settings::managed_key_placeholder);
    });
    return handlers;
}

std::optional<Answer> invoke_handler(const CommandHandlers& handlers, std::string_view name, const CallBody& body,
                                     const AppHandle& app) {
    const CommandSpec* spec = find_command(name);
    const CommandWork* work = handlers.find(name);
    // None means an unknown or unbound command, which dispatch turns into its "not found" answer.
    if (!spec || !work) return std::nullopt;

    auto args = read_args(*spec, body);
    // Argument errors are plain strings, whatever rejection shape the row names.
    if (!args) return Answer{false, json_string(args.error())};

    if (spec->delivery == Delivery::answer) {
        auto value = (*work)(*args, app);
        if (!value) return Answer{false, rejection(*spec, value.error())};
        return Answer{true, std::move(*value)};
    }

    // The thread gets its own arguments and a copy of the work, so it does not depend on the
    // handler map or the call body after this returns. The row is held by pointer and must outlive
    // the thread.
    auto started = start_thread(spec->name, [spec, args = std::move(*args), work = *work, app] {
        deliver(*spec, args, work(args, app), app);
    });
    if (!started) return Answer{false, json_string(std::string(spec->name) + ": " + started.error())};
    // Says only that the work has started; its event may be emitted even before this answer
    // arrives.
    return Answer{true, "null"};
}

Answer dispatch(const CommandHandlers& handlers, std::string_view name, const CallBody& body, const AppHandle& app) {
    if (auto answer = invoke_handler(handlers, name, body, app)) return std::move(*answer);
    return Answer{false, json_string("Command " + std::string(name) + " not found")};
}

}  // namespace quarn::shell
