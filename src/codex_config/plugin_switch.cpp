/*
 * Stores a plugin's on/off choice and mirrors it into config.toml. set_plugin_enabled updates the
 * disabled list, has rewrite_config edit the file and then records the activity. The edit itself
 * is the pure text function set_plugin_enabled_line, which works on line views made by
 * split_lines, so it can be reasoned about without touching the disk.
 */
#include "codex_config/plugin_switch.hpp"

#include <vector>

#include "codex_config/disabled_plugins.hpp"
#include "codex_config/file_replace.hpp"
#include "codex_config/linked_replace.hpp"
#include "codex_config/text_file.hpp"
#include "commands/activity_log.hpp"
#include "platform/base/json.hpp"
#include "platform/base/unicode.hpp"
#include "platform/paths.hpp"
#include "voice/start_admission.hpp"

namespace quarn::codex_config {
namespace {

// As a line reader sees them: split at "\n", a "\r" before it dropped, no empty line after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b"; an
    // unterminated last line is taken as it stands, a trailing "\r" included.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            lines.push_back(line);
            break;
        }
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
    return lines;
}


void rewrite_config(std::string_view plugin, bool enabled) {
    auto home = shell::codex_home();
    if (!home) return;
    std::filesystem::path path = *home / "config.toml";
    // A write that fails leaves the file as it was; the switch itself is already stored.
    (void)voice::with_start_admission([&]() -> Result<void> {
        // Read inside the admission, so the edit starts from the text that the serialised writers
        // left and does not undo a change made just before.
        auto text = read_text_file(path);
        if (!text) return {};
        // A linked config.toml stays a link.
        auto target = TRY(link_target(path));
        return replace_file_keeping_mode(target, set_plugin_enabled_line(*text, plugin, enabled));
    });
}

}  // namespace

std::string set_plugin_enabled_line(std::string_view config_text, std::string_view plugin, bool enabled) {
    std::vector<std::string_view> lines = split_lines(config_text);
    const std::string header = "[plugins.\"" + std::string(plugin) + "\"]";
    const std::string replacement = enabled ? "enabled = true" : "enabled = false";

    // One past the last index means no line to change: the loop below then never meets it and
    // copies every line.
    std::size_t changed = lines.size();
    auto table = std::ranges::find_if(lines, [&](std::string_view line) { return unicode::trim(line) == header; });
    // Without a matching header the scan starts at the end and does nothing, which also avoids
    // stepping past the end iterator. With the header at index 0 and "enabled = true" at index 1,
    // `changed` becomes 1.
    for (auto it = table == lines.end() ? table : std::next(table); it != lines.end(); ++it) {
        std::string_view key = unicode::trim(*it);
        if (key.starts_with('[')) break;
        if (key.starts_with("enabled")) {
            changed = static_cast<std::size_t>(it - lines.begin());
            break;
        }
    }

    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        if (i == changed)
            out += replacement;
        else
            out += lines[i];
    }
    return out;
}

Result<void> set_plugin_enabled(std::string_view plugin, bool enabled) {
    // The stored list goes first because its failure must stop the switch before config.toml is
    // touched.
    TRY(write_disabled_plugins(switch_disabled_list(read_disabled_plugins(), plugin, enabled)));
    rewrite_config(plugin, enabled);
    std::string summary = std::string(enabled ? "启用插件" : "禁用插件") + " · " + std::string(plugin);
    shell::record_activity("plugin.enable", summary, "ok",
                           json::Map{{"enabled", enabled}, {"plugin", plugin}, {"source", "local"}});
    return {};
}

}  // namespace quarn::codex_config
