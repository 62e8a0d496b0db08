/*
 * Turns the JSON lines of a session file into messages with their model and token counts. One pass
 * feeds each line to a walker, which sorts records by type, remembers the model and the answer
 * still waiting for its usage, and settles tokens and compaction summaries only in finish(), since
 * the records that decide them can come after the messages. The full reading and the summary share
 * this pass, so their message counts follow the same rules. The time stamp search instead goes
 * backwards from the end of the text and stops at the first hit.
 */
#include "history/sessions/conversation.hpp"

#include <algorithm>
#include <unordered_set>

#include "history/sessions/json_line.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::history {
namespace {

using json_line::Value;

constexpr std::string_view user_text_kind = "user.text";

// A record's time stamp, when it is a text that is not empty.
std::optional<std::string> stamp_of(const Value& record) {
    Value timestamp = record.member("timestamp");
    if (!timestamp.is_string()) return std::nullopt;
    std::string stamp = timestamp.text();
    if (stamp.empty()) return std::nullopt;
    return stamp;
}

TurnTokens tokens_of(const Value& usage) {
    return {usage.member("input_tokens").count(), usage.member("cached_input_tokens").count(),
            usage.member("output_tokens").count(), usage.member("reasoning_output_tokens").count(),
            usage.member("total_tokens").count()};
}

// A user message is the user's own when its content kinds name the user's text; messages from before
// Codex recorded kinds carry none.
bool is_users_own(const Value& payload) {
    Value kinds = payload.member("internal_chat_message_metadata_passthrough").member("content_item_kinds");
    // Only a missing or non-array value falls back to true; an empty array gives false.
    if (!kinds.is_array()) return true;
    bool own = false;
    kinds.for_each_item([&](const Value& kind) { own = own || kind.text_is(user_text_kind); });
    return own;
}

bool is_blank(std::string_view text) {
    return unicode::trim(text).empty();
}

std::string join_text(const Value& message) {
    Value content = message.member("content");
    std::string out;
    if (content.is_string()) {
        content.append_text(out);
    } else {
        content.for_each_item([&](const Value& part) { part.member("text").append_text(out); });
    }
    return out;
}

// Which texts a pass keeps: every message's, or only what the session list shows of the first prompt.
enum class Texts { all, first_prompt };

// Holds the state of one pass: call line() for the lines in file order, then finish() once, which
// moves the result out. m_turn_counts and m_response_ids share their indexes with m_out.messages,
// so a push to one needs a push to all three.
class Walk {
public:
    Walk(BlankMessages blanks, Texts texts) : m_blanks(blanks), m_texts(texts) {}

    void line(std::string_view text) {
        if (!m_tape.read(text)) return;
        Value record = m_tape.root();
        if (!record.is_object()) return;
        Value timestamp = record.member("timestamp");
        if (auto stamp = stamp_of(record)) {
            // first_ts takes a copy, because the next line moves the stamp away. Records of types
            // ignored below count here too.
            if (m_out.first_ts.empty()) m_out.first_ts = *stamp;
            m_out.last_ts = std::move(*stamp);
        }
        Value payload = record.member("payload");
        Value type = record.member("type");
        if (type.text_is("session_meta"))
            session(payload);
        else if (type.text_is("turn_context"))
            turn(payload);
        else if (type.text_is("response_item"))
            message(payload, timestamp);
        else if (type.text_is("token_usage_record"))
            usage_record(payload);
        else if (type.text_is("event_msg"))
            event(payload);
        else if (type.text_is("compacted"))
            compacted(payload);
    }

    Conversation finish() {
        // One usage record anywhere in the file switches the per-turn counts off for all messages;
        // answers without a record of their own then stay without tokens.
        if (!m_saw_usage_record)
            for (std::size_t i = 0; i < m_out.messages.size(); ++i) m_out.messages[i].tokens = m_turn_counts[i];
        if (!m_compactions.empty()) {
            std::vector<SessionMsg> kept;
            // The response ids are indexed by the unfiltered list, so the kept messages go to a
            // new vector instead of being erased in place. With ids {none, r1, r2} and r1 named by
            // a compaction, messages 0 and 2 remain.
            for (std::size_t i = 0; i < m_out.messages.size(); ++i)
                if (!m_response_ids[i] || !m_compactions.contains(*m_response_ids[i]))
                    kept.push_back(std::move(m_out.messages[i]));
            m_out.messages = std::move(kept);
        }
        return std::move(m_out);
    }

private:
    // A later session record overwrites the id and cwd, but only with a string, so a record
    // lacking one leaves the earlier value.
    void session(const Value& payload) {
        if (Value id = payload.member("id"); id.is_string()) m_out.session_id = id.text();
        if (Value cwd = payload.member("cwd"); cwd.is_string()) m_out.cwd = cwd.text();
    }

    // The model applies to the answers after this record, until another turn names a new one.
    void turn(const Value& payload) {
        if (Value model = payload.member("model"); model.is_string()) m_model = model.text();
    }

    void message(const Value& payload, const Value& timestamp) {
        if (!payload.member("type").text_is("message")) return;
        Value role_value = payload.member("role");
        bool assistant = role_value.text_is("assistant");
        if (!assistant && !(role_value.text_is("user") && is_users_own(payload))) return;
        std::string text;
        // In a first_prompt pass texts are joined only until the first user message that is not
        // empty; answers and later messages are stored with an empty text but still counted.
        if (m_texts == Texts::all || (!assistant && !m_saw_prompt)) {
            text = join_text(payload);
            m_saw_prompt = m_saw_prompt || (!assistant && !text.empty());
        }
        // Reset before the blank check: otherwise the usage record of a dropped blank answer would
        // be charged to the answer before it. A user message ends the wait too.
        m_pending_answer.reset();
        if (m_blanks == BlankMessages::dropped && is_blank(text)) return;
        SessionMsg out{assistant ? "assistant" : "user", std::move(text), timestamp.text()};
        if (assistant) {
            out.model = m_model;
            m_pending_answer = m_out.messages.size();
        }
        m_out.messages.push_back(std::move(out));
        m_turn_counts.emplace_back();
        m_response_ids.emplace_back();
    }

    void usage_record(const Value& payload) {
        // Set even when no answer is waiting, because finish() asks whether the file has usage
        // records, not whether one was used.
        m_saw_usage_record = true;
        if (!m_pending_answer) return;
        // Taking the index out lets only the first usage record after an answer count; a second
        // one finds nothing waiting.
        std::size_t answer = *std::exchange(m_pending_answer, std::nullopt);
        if (Value usage = payload.member("usage"); usage.is_object()) m_out.messages[answer].tokens = tokens_of(usage);
        if (Value id = payload.member("response_id"); id.is_string()) m_response_ids[answer] = id.text();
    }

    void event(const Value& payload) {
        if (!payload.member("type").text_is("token_count")) return;
        Value last = payload.member("info").member("last_token_usage");
        if (!last.is_object()) return;
        // Looks back for the newest answer, past any user messages. A later count before the next
        // answer overwrites an earlier one.
        for (std::size_t i = m_out.messages.size(); i-- > 0;)
            if (m_out.messages[i].role == "assistant") {
                m_turn_counts[i] = tokens_of(last);
                return;
            }
    }

    // Only collects the id; the removal waits for finish(), so the summary message may stand
    // before or after this record.
    void compacted(const Value& payload) {
        if (Value id = payload.member("compaction_response_id"); id.is_string()) m_compactions.insert(id.text());
    }

    BlankMessages m_blanks;
    Texts m_texts;
    json_line::Tape m_tape{};
    Conversation m_out{};
    std::optional<std::string> m_model{};
    std::optional<std::size_t> m_pending_answer{};
    bool m_saw_usage_record = false;
    bool m_saw_prompt = false;  // a user message of text that is not empty
    // Beside each message: the per-turn counts that would apply, and the response id of its usage record.
    std::vector<std::optional<TurnTokens>> m_turn_counts{};
    std::vector<std::optional<std::string>> m_response_ids{};
    std::unordered_set<std::string> m_compactions{};
};

Conversation walk_lines(std::string_view text, BlankMessages blanks, Texts texts) {
    Walk walk(blanks, texts);
    for_each_text_line(text, [&](std::string_view line) { walk.line(line); });
    return walk.finish();
}

}  // namespace

json::Record TurnTokens::to_json() const {
    json::Record out = json::Record::object();
    out["input"] = input;
    out["cached_input"] = cached_input;
    out["output"] = output;
    out["reasoning_output"] = reasoning_output;
    out["total"] = total;
    return out;
}

json::Record SessionMsg::to_json() const {
    json::Record out = json::Record::object();
    out["role"] = role;
    out["text"] = text;
    out["ts"] = ts;
    if (tokens) out["tokens"] = tokens->to_json();
    if (model) out["model"] = *model;
    return out;
}

std::string join_msg_text(const json::Map& message) {
    // One reading of a message's text: the same pass as the session files get.
    std::string line = json::dump(message);
    json_line::Tape tape;
    if (!tape.read(line)) return {};
    return join_text(tape.root());
}

Conversation read_conversation(std::string_view text, BlankMessages blanks) {
    return walk_lines(text, blanks, Texts::all);
}

ConversationSummary summarize_conversation(std::string_view text) {
    // Blanks must be kept: a first_prompt pass leaves texts empty on purpose, and dropping those
    // messages would spoil the count.
    Conversation read = walk_lines(text, BlankMessages::kept, Texts::first_prompt);
    ConversationSummary out{std::move(read.session_id), std::move(read.cwd), std::move(read.first_ts),
                            std::move(read.last_ts), read.messages.size()};
    for (auto& message : read.messages)
        if (message.role == "user" && !message.text.empty()) {
            out.first_prompt = std::move(message.text);
            break;
        }
    return out;
}

std::string last_time_stamp(std::string_view text) {
    json_line::Tape tape;
    std::size_t end = text.size();  // just past the line
    bool fed = false;               // a line feed ends the line, so a carriage return before it is no part of it
    for (;;) {
        // The guard keeps end - 1 from wrapping when the text is empty or starts with a line feed.
        // For "a\nb" the first round finds the feed at 1 and reads "b"; the second has end 1,
        // finds no feed and reads "a".
        std::size_t feed = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
        std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        std::string_view line = text.substr(begin, end - begin);
        if (fed && line.ends_with('\r')) line.remove_suffix(1);
        if (tape.read(line) && tape.root().is_object())
            if (auto stamp = stamp_of(tape.root())) return std::move(*stamp);
        if (feed == std::string_view::npos) return {};
        end = feed;
        fed = true;
    }
}

}  // namespace quarn::history
