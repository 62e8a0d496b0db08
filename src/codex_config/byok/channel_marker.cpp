#include "codex_config/byok/channel_marker.hpp"

#include <fmt/format.h>

#include "codex_config/render/config_file.hpp"
#include "codex_config/render/give_back_record.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::codex_config {
namespace {

bool kept_in_marker(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// One "_" per character that is not kept: a UTF-8 sequence counts once, by its lead byte.
std::string sanitised(std::string_view value) {
    std::string out;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (kept_in_marker(c))
            out.push_back(c);
        else if ((byte & 0xC0) != 0x80)
            out.push_back('_');
    }
    return out;
}

bool is_marker_line(std::string_view line) {
    auto trimmed = unicode::trim(line);
    return line.substr(static_cast<std::size_t>(trimmed.data() - line.data())).starts_with(channel_marker_prefix);
}

std::string marker_line(const ByokChannel& channel) {
    return fmt::format("{}id={} provider={} path={} priority={} fallback={}\n", channel_marker_prefix,
                       sanitised(channel.id), sanitised(channel.provider), sanitised(channel.path), channel.priority,
                       channel.fallback_enabled ? "true" : "false");
}

}  // namespace

std::string with_channel_marker(std::string_view text, const ByokChannel& channel) {
    std::string joined;
    bool first = true;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (is_marker_line(line)) continue;
        if (!first) joined.push_back('\n');
        joined.append(line);
        first = false;
    }
    if (!unicode::trim(joined).empty()) joined.push_back('\n');
    return joined + marker_line(channel);
}

Result<void> write_byok_channel_marker(const std::filesystem::path& config_toml, const ByokChannel& channel) {
    auto text = TRY(read_config_toml(config_toml));
    std::string marked = with_channel_marker(text, channel);
    TRY(replace_via_sibling(config_toml, marked));
    note_config_written(config_toml.parent_path(), marked);
    return {};
}

}  // namespace quarn::codex_config
