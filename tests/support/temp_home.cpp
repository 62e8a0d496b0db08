/*
 * Gives a test its own folder and environment and puts both back when the objects go out of scope.
 * ScopedEnv notes the old value before each change, and TempHome uses it to point the home and XDG
 * variables into its folder. The file helpers throw on failure, so a test stops at the cause
 * instead of going on with empty data.
 */
#include "support/temp_home.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quarn::testkit {

TempDir::TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarn-test-XXXXXX";
    // mkdtemp replaces the X's inside pattern itself, so afterwards pattern holds the real path.
    // An empty TMPDIR counts as unset.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    // Taking an error code keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ScopedEnv::~ScopedEnv() {
    // Newest first, so that repeated changes unwind to the start: for a variable that was "a",
    // then set to "b" and "c", the saved values are "a" and "b", and restoring "b" then "a" ends
    // at "a".
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

void ScopedEnv::remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    // Copied at once, since the coming setenv may invalidate the pointer. No value means the
    // variable was unset, which differs from set but empty.
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

TempHome::TempHome() {
    namespace fs = std::filesystem;
    fs::create_directories(codex_home());
    fs::path run = root() / "run";
    // Closed to other users below, as the XDG rules demand of a runtime directory.
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    m_env.set("HOME", home().string());
    m_env.set("CODEX_HOME", codex_home().string());
    m_env.set("XDG_CONFIG_HOME", (home() / ".config").string());
    m_env.set("XDG_DATA_HOME", (home() / ".local/share").string());
    m_env.set("XDG_CACHE_HOME", (home() / ".cache").string());
    m_env.set("XDG_STATE_HOME", (home() / ".local/state").string());
    m_env.set("XDG_RUNTIME_DIR", run.string());
    m_env.unset("USERPROFILE");
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ignored;
        // A file that does not exist yet reads as no lines; one that exists but can't be opened is
        // an error.
        if (!std::filesystem::exists(path, ignored)) return lines;
        throw std::runtime_error("read " + path.string());
    }
    // A last line without a line feed is still returned, and empty lines are kept: "a\n\nb" gives
    // "a", "" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    return lines;
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
    // Missing parent folders are made first; a bare file name has no parent to make.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("write " + path.string());
}

}  // namespace quarn::testkit
