#include "codex_config/agents_md.hpp"

#include <mutex>
#include <system_error>

#include "codex_config/file_bytes.hpp"
#include "codex_config/linked_replace.hpp"
#include "codex_config/text_file.hpp"
#include "platform/base/unicode.hpp"
#include "platform/paths.hpp"

namespace quarn::codex_config {
namespace {

constexpr std::string_view agents_file_name = "AGENTS.md";

// Held across every read-modify-write of AGENTS.md and nothing else, so the page's block write and a
// sync's user-text write cannot undo each other.
std::mutex agents_md_lock;

std::string trimmed(std::string_view text) {
    return std::string(unicode::trim(text));
}

// The parts joined by a blank line, trimmed, ended by one line feed.
std::string compose(std::string_view first, std::string_view second) {
    std::string whole(first);
    if (!first.empty() && !second.empty()) whole += "\n\n";
    whole += second;
    return trimmed(whole) + "\n";
}

std::string render_block(std::string_view content) {
    return std::string(agents_begin_marker) + "\n" + std::string(content) + "\n" + std::string(agents_end_marker);
}

// The current bytes under the lock, an absent file as empty text.
Result<std::string> current_text(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail(io_error_text(error));
    return TRY(read_agents_md(path)).value_or(std::string());
}

}  // namespace

std::optional<AgentsBlockSpan> find_agents_block(std::string_view text) {
    auto begin = text.find(agents_begin_marker);
    auto end = text.find(agents_end_marker);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) return std::nullopt;
    return AgentsBlockSpan{.begin = begin, .end = end + agents_end_marker.size()};
}

std::string strip_agents_block(std::string_view text) {
    auto span = find_agents_block(text);
    if (!span) return std::string(text);
    return std::string(text.substr(0, span->begin)) + std::string(text.substr(span->end));
}

std::optional<std::string> agents_block_content(std::string_view text) {
    auto span = find_agents_block(text);
    if (!span) return std::nullopt;
    // The markers differ from their fifth byte on, so the end marker cannot start inside the begin marker.
    auto inner_begin = span->begin + agents_begin_marker.size();
    auto inner_end = span->end - agents_end_marker.size();
    return trimmed(text.substr(inner_begin, inner_end - inner_begin));
}

std::optional<std::filesystem::path> agents_md_path() {
    auto home = shell::codex_home();
    if (!home) return std::nullopt;
    return *home / agents_file_name;
}

std::optional<std::filesystem::path> prefs_sync_marker_path() {
    auto home = shell::codex_home();
    if (!home) return std::nullopt;
    return *home / prefs_sync_marker_name;
}

Result<std::optional<std::string>> read_agents_md(const std::filesystem::path& path) {
    return read_file_bytes(path);
}

std::optional<std::string> get_agents_md() {
    auto path = agents_md_path();
    if (!path) return std::nullopt;
    auto text = read_agents_md(*path);
    if (!text || !*text) return std::nullopt;
    return agents_block_content(**text);
}

Result<std::string> set_agents_md(std::string_view content) {
    auto path = agents_md_path();
    if (!path) return fail(std::string(agents_no_home));
    std::lock_guard hold(agents_md_lock);
    auto old = TRY(current_text(*path));
    std::string user = trimmed(strip_agents_block(old));
    std::string block_content = trimmed(content);
    std::string block = block_content.empty() ? std::string() : render_block(block_content);
    TRY(replace_through_link(*path, compose(block, user)));
    return "AGENTS.md 已更新 → " + path->string();
}

Result<void> set_agents_md_user_content(std::string_view content) {
    auto path = agents_md_path();
    if (!path) return fail(std::string(agents_no_home));
    std::lock_guard hold(agents_md_lock);
    auto old = TRY(current_text(*path));
    auto span = find_agents_block(old);
    std::string_view block = span ? std::string_view(old).substr(span->begin, span->end - span->begin) : "";
    return replace_through_link(*path, compose(block, trimmed(content)));
}

}  // namespace quarn::codex_config
