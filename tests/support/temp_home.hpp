// temp_home.hpp — temporary folders and environment for one test.
// Nothing a test does may reach the real HOME, CODEX_HOME, XDG folders or keychain: TempHome points
// all of them into a fresh tree that is removed, with every variable restored, when it goes away.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn::testkit {

// A fresh folder under TMPDIR (else /tmp), removed recursively on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Sets and unsets environment variables, restoring every touched one on destruction.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class TempHome {
public:
    // HOME=<root>/home, CODEX_HOME=<home>/.codex (created), XDG_{CONFIG,DATA,CACHE,STATE}_HOME inside
    // the home, XDG_RUNTIME_DIR=<root>/run (0700); USERPROFILE unset.
    TempHome();
    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path codex_home() const { return home() / ".codex"; }
    ScopedEnv& env() { return m_env; }

private:
    TempDir m_dir;
    ScopedEnv m_env;
};

std::string read_file(const std::filesystem::path& path);
// The file's lines without their line feeds; a last line without one still counts. A missing file has
// none; any other failure to open throws, as read_file does.
std::vector<std::string> read_lines(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view contents);

}  // namespace quarn::testkit
