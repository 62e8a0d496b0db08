// mcp_servers.hpp — the [mcp_servers.<name>] tables of config.toml, read and edited line by line.
// Nothing here knows the managed blocks: a table is found by its header wherever it stands (listing by
// the header's text, removal by its parsed path). Edits replace the file through a sibling, so a failed
// write leaves it as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace quarn::codex_config {

// Servers the app preinstalls; the commands refuse to add or remove them.
inline constexpr std::string_view reserved_mcp_prefix = "quarn_";

inline constexpr std::string_view mcp_empty_field = "name / command 不能为空";
inline constexpr std::string_view mcp_bad_name = "name 仅允许字母/数字/下划线/连字符";
inline constexpr std::string_view mcp_reserved_add = "quarn_ 前缀为 quarn 预装保留";
inline constexpr std::string_view mcp_reserved_remove = "quarn 预装的 MCP 不可删除";
inline constexpr std::string_view mcp_no_home = "无法解析 HOME";

struct McpServer {
    std::string name{};
    std::string command{};  // raw text between the quotes, escapes left as written
    std::vector<std::string> args{};
    bool managed = false;

    // Keys name, command, args, managed in that order.
    json::Record to_json() const;
    bool operator==(const McpServer&) const = default;
};

// Every table header of `text` in order, with the command and args lines of its body.
std::vector<McpServer> parse_mcp_sections(std::string_view text);

// The text without the server `name`: every table whose parsed path is it or lies below it
// ([mcp_servers.<name>.env], bare or quoted, comment after the header or not) and every key that sets
// something of it from another table; none when the text has none. Lines join by LF, no final break.
std::optional<std::string> without_mcp_server(std::string_view text, std::string_view name);

// config.toml's tables; no Codex home or an unreadable file gives none.
std::vector<McpServer> list_mcp_servers();

// Appends a table for `name` running `command` with `args`. Serialised with the configuration writer.
[[nodiscard]] Result<void> add_mcp_server(std::string_view name, std::string_view command,
                                          const std::vector<std::string>& args);

// Removes the server `name` with its sub-tables. Serialised with the configuration writer.
[[nodiscard]] Result<void> remove_mcp_server(std::string_view name);

// Removes each named server with its sub-tables, ignoring every failure; the file keeps its final line
// break or the lack of one. For flows that already hold the start admission.
void enforce_mcp_deny(const std::vector<std::string>& names);

}  // namespace quarn::codex_config
