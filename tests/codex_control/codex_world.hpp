// codex_world.hpp — a temp machine for the Codex app tests: a fake applications folder with fake
// bundles, and stand-ins for every tool the app runs (defaults, which, pgrep, pkill, open, xattr,
// osascript, brew) whose answers come from files the test writes; the install cache starts empty. PATH holds only the
// stand-ins and a few core tools, so a tool the test removes is really missing and nothing real is ever signalled.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/stand_ins.hpp"
#include "support/temp_home.hpp"

namespace quarn::testkit {

struct FakeBundle {
    std::string name = "Codex.app";
    std::optional<std::string> bundle_id = "com.openai.codex";
    std::optional<std::string> version = "1.0.0";
    bool with_cli = true;
};

class CodexWorld {
public:
    CodexWorld();
    ~CodexWorld();

    const std::filesystem::path& apps() const { return m_apps; }
    std::filesystem::path bundle_path(const std::string& name) const { return m_apps / name; }
    // Creates (or rewrites) a bundle: Contents/Info.plist holds "KEY=VALUE" lines for the defaults
    // stand-in; Contents/Resources/codex when asked.
    std::filesystem::path add_bundle(const FakeBundle& bundle);
    void remove_tool(const std::string& name);

    // pgrep reports a process for the next `checks` calls (a large number: always).
    void set_running_for(long checks);
    void set_running() { set_running_for(1000000); }
    // Answers of the stand-ins: exit codes and printed texts by file name in the state folder.
    void set_state(const std::string& file, const std::string& contents);
    // `which NAME` prints `output` and exits 0.
    void set_which(const std::string& name, const std::string& output);
    // The stored value of a preference key as `defaults write` left it ("YES"/"NO"), or none.
    std::optional<std::string> pref(const std::string& domain, const std::string& key) const;
    void set_pref(const std::string& domain, const std::string& key, const std::string& value);

    // Every stand-in call, oldest first, as "tool arg arg …".
    std::vector<std::string> sequence() const;
    std::vector<std::vector<std::string>> calls(const std::string& tool) const { return m_tools.calls(tool); }

    TempHome& home() { return m_home; }

private:
    TempHome m_home;
    TempDir m_dir;
    StandIns m_tools;
    ScopedEnv m_env;
    std::filesystem::path m_apps;
    std::filesystem::path m_state;
};

}  // namespace quarn::testkit
