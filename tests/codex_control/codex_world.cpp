#include "codex_control/codex_world.hpp"


#include <sstream>

#include "codex_control/codex_status.hpp"
#include "shell/app_roots.hpp"

namespace quarn::testkit {
namespace {

namespace fs = std::filesystem;

// Everything the stand-in scripts and StandIns' recorder need besides bash.
const char* const core_tools[] = {"flock", "cat", "grep", "mv", "mkdir", "touch", "rm", "basename", "sleep"};

}  // namespace

CodexWorld::CodexWorld() : m_apps(m_dir.path() / "Applications"), m_state(m_dir.path() / "state") {
    fs::create_directories(m_apps);
    fs::create_directories(m_state / "prefs");
    fs::path core = m_dir.path() / "core";
    fs::create_directories(core);
    for (const char* tool : core_tools)
        for (const char* folder : {"/usr/bin/", "/bin/"})
            if (fs::exists(std::string(folder) + tool)) {
                fs::create_symlink(std::string(folder) + tool, core / tool);
                break;
            }
    m_env.set("PATH", m_tools.dir().string() + ":" + core.string());
    shell::set_app_roots({.applications = m_apps});
    // A fresh machine: nothing learnt about an earlier one (table cases share one process).
    *codex_control::CODEX_INSTALL_CACHE.lock().guard = std::nullopt;

    const std::string state = m_state.string();
    const std::string log = "printf '%s\\n' \"$(basename \"$0\") $*\" >>'" + state + "/sequence'\n";
    auto exit_from = [&](const std::string& file) {
        return "exit $(cat '" + state + "/" + file + "' 2>/dev/null || echo 0)";
    };
    m_tools.add("defaults", log + "S='" + state +
                                "'\n"
                                "case \"$1\" in\n"
                                "read)\n"
                                "  if [ \"$#\" -eq 3 ] && [ -f \"$2\" ]; then line=$(grep -m1 \"^$3=\" \"$2\") || exit "
                                "1; echo \"${line#*=}\"; exit 0; fi\n"
                                "  f=\"$S/prefs/$2\"; [ -f \"$f\" ] || exit 1\n"
                                "  line=$(grep -m1 \"^$3=\" \"$f\") || exit 1; v=\"${line#*=}\"\n"
                                "  case \"$v\" in YES) echo 1;; NO) echo 0;; *) echo \"$v\";; esac; exit 0;;\n"
                                "write)\n"
                                "  [ -f \"$S/defaults-write-fails-$3\" ] && exit 1\n"
                                "  f=\"$S/prefs/$2\"; touch \"$f\"; { grep -v \"^$3=\" \"$f\"; echo \"$3=$5\"; } "
                                ">\"$f.new\"; mv \"$f.new\" \"$f\"; exit 0;;\n"
                                "esac\n"
                                "exit 1");
    m_tools.add("which", log + "f='" + state + "/which-'\"$1\"; [ -f \"$f\" ] || exit 1; cat \"$f\"; exit 0");
    m_tools.add("pgrep", log + "f='" + state +
                             "/running'; n=$(cat \"$f\" 2>/dev/null || echo 0)\n"
                             "if [ \"$n\" -gt 0 ]; then echo 4242; echo $((n - 1)) >\"$f\"; fi\n"
                             "[ -f '" +
                             state + "/pgrep-prints' ] && cat '" + state + "/pgrep-prints'\n" +
                             exit_from("pgrep-exit"));
    m_tools.add("pkill", log + "[ -f '" + state + "/pkill-ends-it' ] && echo 0 >'" + state + "/running'\n" +
                             exit_from("pkill-exit"));
    m_tools.add("osascript", log + "case \"$2\" in 'quit app '*) [ -f '" + state + "/quit-ends-it' ] && echo 0 >'" +
                                 state + "/running';; esac\n" + exit_from("osascript-exit"));
    m_tools.add("open", log + "[ -f '" + state + "/open-sleep' ] && sleep \"$(cat '" + state + "/open-sleep')\"\n" +
                            exit_from("open-exit"));
    const std::string brew = "'" + state + "/brew-'\"$1\"";
    m_tools.add("brew", log + "[ -f " + brew + "'.out' ] && cat " + brew + "'.out'\n" + "[ -f " + brew +
                            "'.err' ] && cat " + brew + "'.err' >&2\n" + "exit $(cat " + brew +
                            "'.exit' 2>/dev/null || echo 0)");
}

CodexWorld::~CodexWorld() {
    shell::set_app_roots({});
}

fs::path CodexWorld::add_bundle(const FakeBundle& bundle) {
    fs::path root = m_apps / bundle.name;
    fs::create_directories(root / "Contents/MacOS");
    std::string plist;
    if (bundle.bundle_id) plist += "CFBundleIdentifier=" + *bundle.bundle_id + "\n";
    if (bundle.version) plist += "CFBundleShortVersionString=" + *bundle.version + "\n";
    write_file(root / "Contents/Info.plist", plist);
    fs::path cli = root / "Contents/Resources/codex";
    if (bundle.with_cli)
        write_file(cli, "#!/bin/sh\n");
    else
        fs::remove(cli);
    return root;
}

void CodexWorld::remove_tool(const std::string& name) {
    fs::remove(m_tools.dir() / name);
}

void CodexWorld::set_running_for(long checks) {
    set_state("running", std::to_string(checks));
}

void CodexWorld::set_state(const std::string& file, const std::string& contents) {
    write_file(m_state / file, contents);
}

void CodexWorld::set_which(const std::string& name, const std::string& output) {
    write_file(m_state / ("which-" + name), output);
}

std::optional<std::string> CodexWorld::pref(const std::string& domain, const std::string& key) const {
    fs::path file = m_state / "prefs" / domain;
    if (!fs::exists(file)) return std::nullopt;
    std::istringstream lines(read_file(file));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return std::nullopt;
}

void CodexWorld::set_pref(const std::string& domain, const std::string& key, const std::string& value) {
    fs::path file = m_state / "prefs" / domain;
    std::string text = fs::exists(file) ? read_file(file) : "";
    write_file(file, text + key + "=" + value + "\n");
}

std::vector<std::string> CodexWorld::sequence() const {
    fs::path file = m_state / "sequence";
    if (!fs::exists(file)) return {};
    std::vector<std::string> out;
    std::istringstream lines(read_file(file));
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
}

}  // namespace quarn::testkit
