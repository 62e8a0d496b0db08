// command_table.hpp — the ninety commands the page can invoke: their arguments in reading order,
// where their work runs and how its result reaches the page.
// The table is data only; handlers are bound to its rows at start-up (src/lib).
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace quarn::shell {

enum class ArgType {
    text,
    optional_text,
    optional_u64,
    boolean,
    text_list,
    byok_channels,  // an array of channel records
    json_value,     // any JSON value, null included
};

struct ArgSpec {
    std::string_view key{};
    ArgType type = ArgType::text;
};

// How a command's result reaches the page.
enum class Delivery {
    answer,          // on the main thread, inside the call
    later_answer,    // thread; the call's own answer, given on the main thread once the work ends
    envelope,        // thread; a ReplyEnvelope with data, error, ok and req_id
    voice_envelope,  // thread; a ReplyEnvelope with data only on success, error only on failure
    policy_envelope, // thread; ok always true, data only, never an error key
    update_envelope, // thread; ok always true and error always null
    plain_event,     // thread; the payload itself, no req_id
    no_event,        // thread; the work broadcasts nothing, or its own progress events
};

enum class Rejection {
    text,            // a JSON string
    message_object,  // {"message": text}: the Keychain commands
};

struct CommandSpec {
    std::string_view name{};
    bool takes_app = false;  // receives the application handle (never read from the body)
    std::vector<ArgSpec> args{};
    Delivery delivery = Delivery::answer;
    std::string_view event{};  // the reply or plain event, for thread rows that broadcast
    Rejection rejection = Rejection::text;
    // The standard-error line (after the log prefix) for a failed broadcast of a plain event; empty:
    // dropped silently.
    std::string_view emit_failure_line{};
};

// All rows, in table order.
std::span<const CommandSpec> command_table();

// The row of `name` (exact, case-sensitive match), or null.
const CommandSpec* find_command(std::string_view name);

}  // namespace quarn::shell
