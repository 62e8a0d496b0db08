#include "history/sessions/conversation.hpp"

#include <algorithm>
#include <unordered_set>

#include "platform/base/unicode.hpp"

namespace quarn::history {
namespace {

constexpr std::string_view user_text_kind = "user.text";

const json::Map* member(const json::Map& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

std::string_view text_or_empty(const json::Map& value, const char* key) {
    const json::Map* found = member(value, key);
    if (found == nullptr || !found->is_string()) return {};
    return found->get_ref<const std::string&>();
}

std::uint64_t count_of(const json::Map& usage, const char* key) {
    const json::Map* found = member(usage, key);
    if (found == nullptr || !found->is_number_integer()) return 0;
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    auto value = found->get<std::int64_t>();
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

TurnTokens tokens_of(const json::Map& usage) {
    return {count_of(usage, "input_tokens"), count_of(usage, "cached_input_tokens"), count_of(usage, "output_tokens"),
            count_of(usage, "reasoning_output_tokens"), count_of(usage, "total_tokens")};
}

// A user message is the user's own when its content kinds name the user's text; messages from before
// Codex recorded kinds carry none.
bool is_users_own(const json::Map& payload) {
    const json::Map* meta = member(payload, "internal_chat_message_metadata_passthrough");
    const json::Map* kinds = meta ? member(*meta, "content_item_kinds") : nullptr;
    if (kinds == nullptr || !kinds->is_array()) return true;
    return std::any_of(kinds->begin(), kinds->end(), [](const json::Map& kind) { return kind == user_text_kind; });
}

bool is_blank(std::string_view text) {
    return unicode::trim(text).empty();
}

class Walk {
public:
    explicit Walk(BlankMessages blanks) : m_blanks(blanks) {}

    void line(std::string_view text) {
        auto parsed = json::parse(text);
        if (!parsed || !parsed->is_object()) return;
        const json::Map& record = *parsed;
        std::string_view timestamp = text_or_empty(record, "timestamp");
        if (!timestamp.empty()) {
            if (m_out.first_ts.empty()) m_out.first_ts = timestamp;
            m_out.last_ts = timestamp;
        }
        static const json::Map no_payload = json::Map::object();
        const json::Map* payload = member(record, "payload");
        if (payload == nullptr) payload = &no_payload;
        std::string_view type = text_or_empty(record, "type");
        if (type == "session_meta")
            session(*payload);
        else if (type == "turn_context")
            turn(*payload);
        else if (type == "response_item")
            message(*payload, record);
        else if (type == "token_usage_record")
            usage_record(*payload);
        else if (type == "event_msg")
            event(*payload);
        else if (type == "compacted")
            compacted(*payload);
    }

    Conversation finish() {
        if (!m_saw_usage_record)
            for (std::size_t i = 0; i < m_out.messages.size(); ++i) m_out.messages[i].tokens = m_turn_counts[i];
        if (!m_compactions.empty()) {
            std::vector<SessionMsg> kept;
            for (std::size_t i = 0; i < m_out.messages.size(); ++i)
                if (!m_response_ids[i] || !m_compactions.contains(*m_response_ids[i]))
                    kept.push_back(std::move(m_out.messages[i]));
            m_out.messages = std::move(kept);
        }
        return std::move(m_out);
    }

private:
    void session(const json::Map& payload) {
        if (const json::Map* id = member(payload, "id"); id && id->is_string())
            m_out.session_id = id->get<std::string>();
        if (const json::Map* cwd = member(payload, "cwd"); cwd && cwd->is_string()) m_out.cwd = cwd->get<std::string>();
    }

    void turn(const json::Map& payload) {
        if (const json::Map* model = member(payload, "model"); model && model->is_string())
            m_model = model->get<std::string>();
    }

    void message(const json::Map& payload, const json::Map& record) {
        if (text_or_empty(payload, "type") != "message") return;
        std::string_view role = text_or_empty(payload, "role");
        bool assistant = role == "assistant";
        if (!assistant && !(role == "user" && is_users_own(payload))) return;
        std::string text = join_msg_text(payload);
        m_pending_answer.reset();
        if (m_blanks == BlankMessages::dropped && is_blank(text)) return;
        SessionMsg out{std::string(role), std::move(text), std::string(text_or_empty(record, "timestamp"))};
        if (assistant) {
            out.model = m_model;
            m_pending_answer = m_out.messages.size();
        }
        m_out.messages.push_back(std::move(out));
        m_turn_counts.emplace_back();
        m_response_ids.emplace_back();
    }

    void usage_record(const json::Map& payload) {
        m_saw_usage_record = true;
        if (!m_pending_answer) return;
        std::size_t answer = *std::exchange(m_pending_answer, std::nullopt);
        if (const json::Map* usage = member(payload, "usage"); usage && usage->is_object())
            m_out.messages[answer].tokens = tokens_of(*usage);
        if (const json::Map* id = member(payload, "response_id"); id && id->is_string())
            m_response_ids[answer] = id->get<std::string>();
    }

    void event(const json::Map& payload) {
        if (text_or_empty(payload, "type") != "token_count") return;
        const json::Map* info = member(payload, "info");
        const json::Map* last = info ? member(*info, "last_token_usage") : nullptr;
        if (last == nullptr || !last->is_object()) return;
        for (std::size_t i = m_out.messages.size(); i-- > 0;)
            if (m_out.messages[i].role == "assistant") {
                m_turn_counts[i] = tokens_of(*last);
                return;
            }
    }

    void compacted(const json::Map& payload) {
        if (const json::Map* id = member(payload, "compaction_response_id"); id && id->is_string())
            m_compactions.insert(id->get<std::string>());
    }

    BlankMessages m_blanks;
    Conversation m_out{};
    std::optional<std::string> m_model{};
    std::optional<std::size_t> m_pending_answer{};
    bool m_saw_usage_record = false;
    // Beside each message: the per-turn counts that would apply, and the response id of its usage record.
    std::vector<std::optional<TurnTokens>> m_turn_counts{};
    std::vector<std::optional<std::string>> m_response_ids{};
    std::unordered_set<std::string> m_compactions{};
};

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
    const json::Map* content = member(message, "content");
    if (content == nullptr) return {};
    if (content->is_string()) return content->get<std::string>();
    std::string out;
    if (content->is_array())
        for (const auto& part : *content)
            if (const json::Map* text = member(part, "text"); text && text->is_string())
                out += text->get_ref<const std::string&>();
    return out;
}

Conversation read_conversation(std::string_view text, BlankMessages blanks) {
    Walk walk(blanks);
    for_each_text_line(text, [&](std::string_view line) { walk.line(line); });
    return walk.finish();
}

}  // namespace quarn::history
