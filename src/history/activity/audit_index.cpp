/*
 * Lists the sessions named in the session index, each joined by id with the working folder
 * recorded in its session file. The folders are collected into a map first, then the index is
 * parsed line by line against that map. The result is sorted newest first and cut to the limit.
 */
#include "history/activity/audit_index.hpp"

#include <algorithm>
#include <fstream>

#include "history/sessions/conversation.hpp"
#include "history/sessions/file_text.hpp"
#include "history/sessions/rollout_files.hpp"
#include "history/sessions/session_list.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"

namespace quarn::history {
namespace {

// A value that is not an object gives none, so callers may pass a `payload` of any kind.
std::optional<std::string> text_member(const json::Map& value, const char* key) {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The first line, whole however long it is.
std::optional<std::string> first_line(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    // End of file is not an error here: an empty file yields an empty line, which the JSON parser
    // then refuses.
    if (in.bad() || !utf8::is_valid(line)) return std::nullopt;
    return line;
}

}  // namespace

json::Record AuditEntry::to_json() const {
    json::Record out = json::Record::object();
    out["id"] = id;
    out["thread_name"] = thread_name;
    out["updated_at"] = updated_at;
    out["cwd"] = json::or_null(cwd);
    return out;
}

// Only the first line of each file is parsed, so later lines cost nothing. When two files carry
// the same id, the one visited last wins.
void audit_cwd_map_walk(const std::filesystem::path& folder, CwdMap& map) {
    std::vector<std::filesystem::path> files;
    collect_jsonl_files(folder, files);
    for (const auto& file : files) {
        auto line = first_line(file);
        if (!line) continue;
        auto parsed = json::parse(*line);
        if (!parsed || !parsed->is_object()) continue;
        auto payload = parsed->find("payload");
        if (payload == parsed->end()) continue;
        auto id = text_member(*payload, "id");
        auto cwd = text_member(*payload, "cwd");
        if (id && cwd) map[std::move(*id)] = std::move(*cwd);
    }
}

CwdMap audit_cwd_map() {
    CwdMap map;
    if (auto home = shell::codex_home()) audit_cwd_map_walk(*home / "sessions", map);
    return map;
}

std::optional<AuditEntry> audit_entry_from_line(std::string_view line, const CwdMap& cwds) {
    auto parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto id = text_member(*parsed, "id");
    if (!id) return std::nullopt;
    // Only `id` is required. A missing `updated_at` becomes empty text, which sorts after every
    // dated entry. The id is moved into the entry, so the lookup below must use `entry.id`.
    AuditEntry entry{std::move(*id), text_member(*parsed, "thread_name").value_or(std::string(untitled_session)),
                     text_member(*parsed, "updated_at").value_or("")};
    if (auto cwd = cwds.find(entry.id); cwd != cwds.end()) entry.cwd = cwd->second;
    return entry;
}

std::vector<AuditEntry> audit_log() {
    auto home = shell::codex_home();
    if (!home) return {};
    std::string index = read_file_bytes(*home / session_index_file_name).value_or("");
    // A missing or blank index returns before the costly walk over the session files.
    if (unicode::trim(index).empty()) return {};
    CwdMap cwds = audit_cwd_map();
    std::vector<AuditEntry> out;
    for_each_text_line(index, [&](std::string_view line) {
        if (auto entry = audit_entry_from_line(line, cwds)) out.push_back(std::move(*entry));
    });
    // Entries are not merged by id: two index lines for one session give two entries, and equal
    // stamps keep their index order.
    std::stable_sort(out.begin(), out.end(),
                     [](const AuditEntry& a, const AuditEntry& b) { return a.updated_at > b.updated_at; });
    if (out.size() > audit_list_limit) out.resize(audit_list_limit);
    return out;
}

}  // namespace quarn::history
