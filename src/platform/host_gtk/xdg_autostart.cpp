#include "platform/host_gtk/xdg_autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/base/env.hpp"
#include "platform/base/fd_io.hpp"

namespace quarn::host_gtk {

namespace {

// The XDG folder `variable` names when it is absolute, else `fallback` under HOME.
Result<std::filesystem::path> xdg_folder(const char* variable, const char* fallback, const char* no_home) {
    if (auto folder = env::text(variable); folder && !folder->empty() && folder->front() == '/')
        return std::filesystem::path(*folder);
    auto home = env::text("HOME");
    if (!home || home->empty()) return fail(no_home);
    return std::filesystem::path(*home) / fallback;
}

// A line break would end the Exec line and start a key of the path's choosing; no quoting keeps the
// other control characters intact through every reader, so such a path is refused.
Result<void> check_exec_path(const std::filesystem::path& executable) {
    for (unsigned char c : executable.native())
        if (c < 0x20 || c == 0x7f)
            return fail("desktop entry: the program path holds a line break or control character; not written");
    return {};
}

// The start of both entries: they differ only in what follows the program on the Exec line.
std::string entry_head(const std::filesystem::path& executable) {
    return "[Desktop Entry]\nType=Application\nName=Quarn\nExec=" + desktop_exec_quote(executable.string());
}

}  // namespace

Result<std::filesystem::path> autostart_entry_path() {
    return TRY(xdg_folder("XDG_CONFIG_HOME", ".config", "autostart: no home folder")) / "autostart" /
           autostart_file_name;
}

std::string desktop_exec_quote(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        // A literal backslash needs four: the string escape runs before the quoting rule.
        if (c == '\\')
            out += "\\\\\\\\";
        else if (c == '"' || c == '`' || c == '$')
            out += std::string("\\") + c;
        else if (c == '%')  // a lone "%" starts a field code
            out += "%%";
        else
            out += c;
    }
    out += '"';
    return out;
}

std::string autostart_entry(const std::filesystem::path& executable) {
    return entry_head(executable) + " --autostart\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

namespace {

Result<void> write_entry(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail("desktop entry: cannot create " + path.parent_path().string() + ": " + ec.message());
    auto tmp = path;
    tmp += ".tmp";
    {
        // The name is fixed: whatever stands there (a leftover, or a planted link) is removed, never
        // followed, and the file is created anew.
        ::unlink(tmp.c_str());
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return fail("desktop entry: cannot write " + tmp.string() + ": " + std::strerror(errno));
        int code = write_all(fd, text);
        if (::close(fd) != 0 && code == 0) code = errno;
        if (code != 0) {
            ::unlink(tmp.c_str());
            return fail("desktop entry: cannot write " + tmp.string() + ": " + std::strerror(code));
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return fail("desktop entry: cannot replace " + path.string());
    }
    return {};
}

}  // namespace

Result<std::filesystem::path> url_handler_entry_path() {
    return TRY(xdg_folder("XDG_DATA_HOME", ".local/share", "desktop entry: no home folder")) / "applications" /
           "quarn-url-handler.desktop";
}

std::string url_handler_entry(const std::filesystem::path& executable) {
    return entry_head(executable) + " %u\nNoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/quarn;\n";
}

Result<void> register_url_handler(const std::filesystem::path& executable) {
    TRY(check_exec_path(executable));
    auto path = TRY(url_handler_entry_path());
    std::string text = url_handler_entry(executable);
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::stringstream current;
        current << in.rdbuf();
        if (current.str() == text) return {};
    }
    return write_entry(path, text);
}

Result<void> enable_autostart(const std::filesystem::path& executable) {
    TRY(check_exec_path(executable));
    auto path = TRY(autostart_entry_path());
    return write_entry(path, autostart_entry(executable));
}

Result<void> disable_autostart() {
    auto path = TRY(autostart_entry_path());
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) return fail("autostart: cannot remove " + path.string() + ": " + ec.message());
    return {};
}

Result<bool> autostart_enabled() {
    auto path = TRY(autostart_entry_path());
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line))
        if (line == "Hidden=true") return false;
    return true;
}

}  // namespace quarn::host_gtk
