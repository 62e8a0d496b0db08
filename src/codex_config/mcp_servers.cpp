#include "codex_config/mcp_servers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "codex_config/config_text.hpp"
#include "codex_config/file_replace.hpp"
#include "codex_config/linked_replace.hpp"
#include "codex_config/text_file.hpp"
#include "codex_config/toml_lines.hpp"
#include "codex_config/toml_str.hpp"
#include "platform/paths.hpp"
#include "voice/start_admission.hpp"

namespace quarn::codex_config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view header_prefix = "[mcp_servers.";
constexpr std::string_view config_file_name = "config.toml";
// A config.toml we create may come to hold the gateway token.
constexpr mode_t new_config_mode = 0600;

std::string errno_text(int code) {
    return io_error_text(std::error_code(code, std::generic_category()));
}

std::string_view strip_quotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

// The value after a key: leading blanks and equals signs dropped, then trimmed.
std::string_view value_after(std::string_view line, std::size_t key_length) {
    std::string_view rest = line.substr(key_length);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '=')) rest.remove_prefix(1);
    return trimmed(rest);
}

std::optional<std::vector<std::string>> string_array(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<std::string> items;
    for (const auto& item : *parsed) {
        if (!item.is_string()) return std::nullopt;
        items.push_back(item.get<std::string>());
    }
    return items;
}

bool starts_table(std::string_view line) {
    return trimmed_start(line).starts_with('[');
}

bool is_managed(std::string_view name) {
    return name.starts_with(reserved_mcp_prefix);
}

bool valid_name(std::string_view name) {
    for (char c : name)
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '-' && c != '_')
            return false;
    return true;
}

// The file's text; a missing file is none, any other failure is the system's error.
Result<std::optional<std::string>> read_config(const fs::path& path) {
    if (auto text = read_text_file(path)) return std::optional<std::string>(std::move(*text));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return fail(errno_text(errno));
    }
    ::close(fd);
    return fail(errno_text(EIO));
}

// Writes `bytes` to a fresh sibling with the file's mode (0600 for a new file) and renames it over the
// file at the end of its link: a failure at any step removes the sibling and leaves the file untouched.
Result<void> replace_config(const fs::path& link, std::string_view bytes) {
    fs::path path = TRY(link_target(link));
    mode_t mode = new_config_mode;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 07777;

    auto replaced = replace_through_sibling(path, bytes, mode);
    if (!replaced) return fail(errno_text(replaced.error().code));
    return {};
}

std::string table_text(std::string_view name, std::string_view command, const std::vector<std::string>& args) {
    std::string text = "\n[mcp_servers.";
    text += name;
    text += "]\ncommand = ";
    text += toml_str(command);
    text += "\nargs = [";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ',';
        text += toml_str(args[i]);
    }
    text += "]\n";
    return text;
}

// The text without every table called `name`, or none when there is none. The final line break follows
// the user's command (always one) or, for the deny list, the file as it was.
std::optional<std::string> without_mcp_tables(std::string_view text, std::string_view name, bool keep_final_break) {
    auto kept = without_mcp_server(text, name);
    if (!kept) return std::nullopt;
    std::string joined = std::move(*kept);
    bool wanted_break = keep_final_break ? text.ends_with('\n') : true;
    if (wanted_break && (joined.empty() || !joined.ends_with('\n'))) joined += '\n';
    return joined;
}

Result<void> remove_unlocked(std::string_view name, bool keep_final_break) {
    std::string_view wanted = trimmed(name);
    if (is_managed(wanted)) return fail(std::string(mcp_reserved_remove));
    auto home = shell::codex_home();
    if (!home) return fail(std::string(mcp_no_home));
    fs::path path = *home / config_file_name;
    auto text = TRY(read_config(path));
    if (!text) return fail(errno_text(ENOENT));
    auto kept = without_mcp_tables(*text, wanted, keep_final_break);
    if (!kept) return fail("未找到 MCP「" + std::string(wanted) + "」");
    return replace_config(path, *kept);
}

}  // namespace

json::Record McpServer::to_json() const {
    json::Record record = json::Record::object();
    record["name"] = name;
    record["command"] = command;
    record["args"] = args;
    record["managed"] = managed;
    return record;
}

std::vector<McpServer> parse_mcp_sections(std::string_view text) {
    std::vector<McpServer> servers;
    McpServer* current = nullptr;
    for (std::string_view line : split_lines(text)) {
        std::string_view bare = trimmed(line);
        if (bare.size() >= header_prefix.size() + 1 && bare.starts_with(header_prefix) && bare.ends_with(']')) {
            std::string_view inner = bare.substr(header_prefix.size(), bare.size() - header_prefix.size() - 1);
            std::string name(strip_quotes(trimmed(inner)));
            bool managed = is_managed(name);
            servers.push_back({.name = std::move(name), .managed = managed});
            current = &servers.back();
            continue;
        }
        if (starts_table(line)) {
            current = nullptr;
            continue;
        }
        if (!current) continue;
        if (bare.starts_with("command")) {
            current->command = std::string(strip_quotes(value_after(bare, 7)));
        } else if (bare.starts_with("args")) {
            if (auto args = string_array(value_after(bare, 4))) current->args = std::move(*args);
        }
    }
    return servers;
}

std::optional<std::string> without_mcp_server(std::string_view text, std::string_view name) {
    const TomlPath server{"mcp_servers", std::string(name)};
    std::vector<std::string_view> kept;
    bool found = false;
    bool in_server_table = false;  // under a header of the server or one of its sub-tables
    bool in_server_value = false;  // a multi-line value of one of its keys
    // Blank and comment lines at the end of a removed table are held back: they may belong to what follows.
    std::vector<std::string_view> held;
    TomlLineReader reader;
    for (std::string_view line : split_lines(text)) {
        TomlLine toml = reader.next(line);
        bool loose = toml.kind == TomlLineKind::blank || toml.kind == TomlLineKind::comment;
        if (toml.is_header()) {
            in_server_table = path_starts_with(toml.path, server);
            in_server_value = false;
            if (in_server_table) {
                found = true;
                held.clear();
                continue;
            }
        } else if (toml.kind == TomlLineKind::continuation) {
            if (in_server_table || in_server_value) continue;
        } else if (toml.kind == TomlLineKind::assignment) {
            in_server_value = !in_server_table && path_starts_with(toml.full_key(), server);
            if (in_server_table || in_server_value) {
                found = found || in_server_value;
                held.clear();
                continue;
            }
        } else if (in_server_table) {
            if (loose) {
                held.push_back(line);
                continue;
            }
            held.clear();
            continue;
        }
        kept.insert(kept.end(), held.begin(), held.end());
        held.clear();
        in_server_value = false;
        kept.push_back(line);
    }
    kept.insert(kept.end(), held.begin(), held.end());
    if (!found) return std::nullopt;
    return join_lines(kept);
}

std::vector<McpServer> list_mcp_servers() {
    auto home = shell::codex_home();
    if (!home) return {};
    return parse_mcp_sections(read_text_file(*home / config_file_name).value_or(""));
}

Result<void> add_mcp_server(std::string_view name, std::string_view command, const std::vector<std::string>& args) {
    std::string_view wanted = trimmed(name);
    std::string_view program = trimmed(command);
    if (wanted.empty() || program.empty()) return fail(std::string(mcp_empty_field));
    // The name goes into the header unquoted, so nothing that could close or split it gets through.
    if (!valid_name(wanted)) return fail(std::string(mcp_bad_name));
    if (is_managed(wanted)) return fail(std::string(mcp_reserved_add));
    auto home = shell::codex_home();
    if (!home) return fail(std::string(mcp_no_home));
    fs::path path = *home / config_file_name;
    return voice::with_start_admission([&]() -> Result<void> {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) return fail(io_error_text(error));
        std::string text = TRY(read_config(path)).value_or("");
        for (const auto& server : parse_mcp_sections(text))
            if (server.name == wanted) return fail("MCP「" + std::string(wanted) + "」已存在");
        if (!text.empty() && !text.ends_with('\n')) text += '\n';
        text += table_text(wanted, program, args);
        return replace_config(path, text);
    });
}

Result<void> remove_mcp_server(std::string_view name) {
    return voice::with_start_admission([&] { return remove_unlocked(name, false); });
}

void enforce_mcp_deny(const std::vector<std::string>& names) {
    for (const auto& name : names) (void)remove_unlocked(name, true);
}

}  // namespace quarn::codex_config
