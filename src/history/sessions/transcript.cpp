#include "history/sessions/transcript.hpp"

#include "history/sessions/file_text.hpp"
#include "history/sessions/rollout_files.hpp"
#include "history/sessions/session_list.hpp"
#include "platform/base/unicode.hpp"
#include "platform/paths.hpp"

namespace quarn::history {

namespace {

std::vector<SessionMsg> transcript_of_files(std::string_view id, const std::vector<FoundFile>& files) {
    for (const auto& file : files) {
        if (file.path.filename().string().find(id) == std::string::npos) continue;
        auto text = read_utf8_file(file.path);
        if (!text) continue;
        return read_conversation(*text, BlankMessages::dropped).messages;
    }
    return {};
}

}  // namespace

std::vector<SessionMsg> session_transcript(std::string_view id) {
    auto home = shell::codex_home();
    if (!home) return {};
    std::vector<FoundFile> files;
    collect_rollout_files(*home / "sessions", files);
    return transcript_of_files(id, files);
}

std::string export_session_markdown(std::string_view id) {
    // One walk serves the header and the messages; the header's list reads only files that changed
    // since the History view listed them.
    std::optional<SessionMeta> listed;
    std::vector<SessionMsg> messages;
    if (auto home = shell::codex_home()) {
        std::vector<FoundFile> files;
        collect_rollout_files(*home / "sessions", files);
        for (auto& meta : sessions_of_files(*home, files, process_session_cache()))
            if (meta.id == id) {
                listed = std::move(meta);
                break;
            }
        messages = transcript_of_files(id, files);
    }

    bool titled = listed && !unicode::trim(listed->thread_name).empty();
    std::string out = "# " + (titled ? listed->thread_name : std::string(id)) + "\n\n";
    if (listed) {
        if (!listed->first_ts.empty() || !listed->last_ts.empty())
            out += "- **时间 / Time**: " + listed->first_ts + " → " + listed->last_ts + "\n";
        if (listed->cwd && !listed->cwd->empty()) out += "- **目录 / cwd**: `" + *listed->cwd + "`\n";
        out += "- **消息数 / Messages**: " + std::to_string(listed->message_count) + "\n";
    }
    out += "- **会话 ID / Session**: `" + std::string(id) + "`\n\n---\n\n";
    for (const auto& message : messages) {
        out += "**" + message.role + "**";
        if (!message.ts.empty()) out += " · " + message.ts;
        out += "\n\n" + message.text + "\n\n---\n\n";
    }
    return out;
}

}  // namespace quarn::history
