/*
 * Runs the Codex command line and turns the listing it prints into sorted PluginState records.
 * read_plugin_list passes the raw output through utf8::repair before parse_plugin_list cuts it
 * into lines, and parse_line decides for each line whether it is a record. Lines of another form
 * drop out silently, so errors come only from the process run.
 */
#include "plugin_integrity/plugin_list.hpp"

#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "platform/process.hpp"

namespace quarn::plugin_integrity {
namespace {

// Byte offset of the first Unicode white-space character, or npos.
std::size_t find_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        // decode_at moves `pos` past the character it reads, so the offset to return is saved
        // first.
        if (unicode::is_white_space(utf8::decode_at(text, pos))) return start;
    }
    return std::string_view::npos;
}

// "foo@bar  installed, enabled" gives name "foo", marketplace "bar" and enabled true. "foo@bar"
// alone gives nothing, as no white space ends the marketplace; "foo@ bar" fails too, because its
// marketplace is empty.
std::optional<PluginState> parse_line(std::string_view line) {
    auto at = line.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + 1);
    if (rest.empty()) return std::nullopt;
    auto blank = find_white_space(rest);
    if (blank == std::string_view::npos) return std::nullopt;
    std::string_view name = unicode::trim(line.substr(0, at));
    std::string_view marketplace = unicode::trim(rest.substr(0, blank));
    if (!is_plugin_name(name) || !is_plugin_name(marketplace)) return std::nullopt;
    return PluginState{.name = std::string(name),
                       .marketplace = std::string(marketplace),
                       .enabled = line.find("installed, enabled") != std::string_view::npos};
}

}  // namespace

std::vector<PluginState> parse_plugin_list(std::string_view output) {
    std::vector<PluginState> plugins;
    while (!output.empty()) {
        auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (auto plugin = parse_line(line)) plugins.push_back(std::move(*plugin));
        // The last line is already parsed here. Without this stop, npos + 1 would wrap to 0,
        // remove nothing and repeat the line forever.
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
    sort_by_key(plugins);
    return plugins;
}

Result<std::vector<PluginState>> read_plugin_list(const std::filesystem::path& cli) {
    auto out = process::run({.argv = {cli.string(), "plugin", "list"}, .timeout = plugin_list_timeout});
    if (!out) return fail("codex plugin list 启动失败: " + process::start_failure_cause(out.error()));
    if (out->timed_out) return fail("codex plugin list 失败: 超时");
    if (!out->success()) return fail("codex plugin list 失败: " + std::string(unicode::trim(utf8::repair(out->err))));
    return parse_plugin_list(utf8::repair(out->out));
}

}  // namespace quarn::plugin_integrity
