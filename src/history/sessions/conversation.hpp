// conversation.hpp — the conversation a Codex session file holds: the user's prompts and the model's
// answers, in file order, each answer with its model and its own token usage.
// Codex also files harness texts as user messages (its environment context, an interruption notice)
// and, when a resumed session changes model, a compaction summary as an assistant message; none of
// them is part of the conversation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"

namespace quarn::history {

struct TurnTokens {
    std::uint64_t input = 0;
    std::uint64_t cached_input = 0;
    std::uint64_t output = 0;
    std::uint64_t reasoning_output = 0;
    std::uint64_t total = 0;

    json::Record to_json() const;
    bool operator==(const TurnTokens&) const = default;
};

struct SessionMsg {
    std::string role{};  // "user" or "assistant"
    std::string text{};
    std::string ts{};
    std::optional<TurnTokens> tokens{};
    std::optional<std::string> model{};

    // Keys in declared order; "tokens" and "model" left out when absent.
    json::Record to_json() const;
};

// What one pass over a session file's text gives.
struct Conversation {
    std::string session_id{};  // the last session record's id; empty when none names one
    std::optional<std::string> cwd{};
    std::string first_ts{};
    std::string last_ts{};
    std::vector<SessionMsg> messages{};
};

enum class BlankMessages { kept, dropped };

// Lines are read whole, one at a time; a line that is no JSON object is passed over. An answer takes
// the usage of the usage record that follows it; the per-turn token counts stand in only for files
// without usage records, since Codex writes them also for tool calls and after a compaction.
Conversation read_conversation(std::string_view text, BlankMessages blanks);

// What the session list shows of a file, from the same pass without keeping the messages' texts.
struct ConversationSummary {
    std::string session_id{};
    std::optional<std::string> cwd{};
    std::string first_ts{};
    std::string last_ts{};
    std::uint64_t message_count = 0;  // the messages read_conversation keeps with blanks kept
    std::string first_prompt{};       // the first of the user's prompts that is not empty, untrimmed
};

ConversationSummary summarize_conversation(std::string_view text);

// The last_ts summarize_conversation gives a text whose lines are all whole and valid UTF-8, read from
// its end; empty when no line carries a time stamp.
std::string last_time_stamp(std::string_view text);

// The text of a message payload: the `text` strings of a `content` array joined with nothing between
// them, a `content` string itself, else empty.
std::string join_msg_text(const json::Map& message);

// Calls `line` for each line of `text`; one carriage return before a line feed is not part of it.
template <typename F>
void for_each_text_line(std::string_view text, F&& line) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        std::size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string_view one = text.substr(begin, stop - begin);
        if (end != std::string_view::npos && one.ends_with('\r')) one.remove_suffix(1);
        line(one);
        begin = stop + 1;
    }
}

}  // namespace quarn::history
