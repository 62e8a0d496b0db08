#include "history/sessions/session_list.hpp"

#include <algorithm>
#include <unordered_map>

#include "history/sessions/conversation.hpp"
#include "history/sessions/file_text.hpp"
#include "history/sessions/rollout_files.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "shell/paths.hpp"

namespace quarn::history {
namespace {

using TitleMap = std::unordered_map<std::string, std::string>;

TitleMap read_titles(const std::filesystem::path& index) {
    TitleMap titles;
    auto text = read_utf8_file(index);
    if (!text) return titles;
    for_each_text_line(*text, [&](std::string_view line) {
        auto parsed = json::parse(line);
        if (!parsed || !parsed->is_object()) return;
        auto id = parsed->find("id");
        auto name = parsed->find("thread_name");
        if (id == parsed->end() || name == parsed->end() || !id->is_string() || !name->is_string()) return;
        titles[id->get<std::string>()] = name->get<std::string>();
    });
    return titles;
}

std::optional<SessionMeta> meta_of(const std::filesystem::path& file, const TitleMap& titles) {
    auto text = read_utf8_file(file);
    if (!text) return std::nullopt;
    Conversation conversation = read_conversation(*text, BlankMessages::kept);
    SessionMeta meta{std::move(conversation.session_id), {},
                     std::move(conversation.cwd),        std::move(conversation.first_ts),
                     std::move(conversation.last_ts),    conversation.messages.size()};
    if (meta.id.empty()) {
        std::string stem = file.stem().string();
        if (utf8::is_valid(stem)) meta.id = std::move(stem);
    }
    if (auto named = titles.find(meta.id); named != titles.end()) {
        meta.thread_name = named->second;
        return meta;
    }
    // The first prompt that is not empty, even when it holds only white space.
    std::string_view first_prompt;
    for (const auto& message : conversation.messages)
        if (message.role == "user" && !message.text.empty()) {
            first_prompt = message.text;
            break;
        }
    std::string_view trimmed = unicode::trim(first_prompt);
    meta.thread_name = trimmed.empty() ? std::string(untitled_session)
                                       : std::string(trimmed.substr(0, utf8::prefix_bytes(trimmed, title_chars)));
    return meta;
}

}  // namespace

json::Record SessionMeta::to_json() const {
    json::Record out = json::Record::object();
    out["id"] = id;
    out["thread_name"] = thread_name;
    out["cwd"] = json::or_null(cwd);
    out["first_ts"] = first_ts;
    out["last_ts"] = last_ts;
    out["message_count"] = message_count;
    return out;
}

std::vector<SessionMeta> codex_sessions_in(const std::filesystem::path& codex_home) {
    TitleMap titles = read_titles(codex_home / session_index_file_name);
    std::vector<std::filesystem::path> files;
    collect_rollouts(codex_home / "sessions", files);
    std::vector<SessionMeta> out;
    out.reserve(files.size());
    for (const auto& file : files)
        if (auto meta = meta_of(file, titles)) out.push_back(std::move(*meta));
    std::stable_sort(out.begin(), out.end(),
                     [](const SessionMeta& a, const SessionMeta& b) { return a.last_ts > b.last_ts; });
    if (out.size() > session_list_limit) out.resize(session_list_limit);
    return out;
}

std::vector<SessionMeta> codex_sessions() {
    auto home = shell::codex_home();
    if (!home) return {};
    return codex_sessions_in(*home);
}

}  // namespace quarn::history
