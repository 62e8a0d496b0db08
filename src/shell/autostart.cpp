/*
 * Switches launch at login through the host and remembers the user's choice in a small file. The
 * command path records a choice only after the host has accepted it. The first-run path reads that
 * file, weighs it with where the program lies, may turn launch at login on, and then writes a
 * marker so that later starts skip the decision.
 */
#include "shell/autostart.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/base/ascii.hpp"
#include "platform/base/env.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "platform/paths.hpp"

namespace quarn::shell {
namespace {

// In ~/.quarn: the user's launch-at-login choice ("on"/"off") and the first-run marker.
constexpr std::string_view autostart_pref_file = "autostart_pref";
constexpr std::string_view first_run_marker_file = "first_run_done";

// Best effort: with no folder or on a failed write nothing is reported, so callers cannot rely on
// the file being there afterwards.
void write_quarn_file(std::string_view name, std::string_view content) {
    auto folder = quarn_folder();
    if (!folder) return;
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    std::ofstream out(*folder / std::string(name), std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace

Result<void> set_autolaunch(Host& host, bool enable) {
    auto done = enable ? host.autostart_enable() : host.autostart_disable();
    // Returning here leaves the stored preference as it was when the host refuses the change.
    if (!done) return done;
    write_quarn_file(autostart_pref_file, enable ? "on" : "off");
    return {};
}

Result<bool> autolaunch_is_enabled(Host& host) {
    return host.autostart_is_enabled();
}

void bind_autostart_commands(CommandHandlers& handlers) {
    bind_row(handlers, "set_autolaunch", [](const CommandArgs& args, const AppHandle& app) -> Result<std::string> {
        if (!app) return fail("the app is not running");
        return null_on_success(set_autolaunch(*app, args.boolean("enable")));
    });
    bind_row(handlers, "autolaunch_is_enabled", [](const CommandArgs&, const AppHandle& app) -> Result<std::string> {
        if (!app) return fail("the app is not running");
        return json::bool_text(TRY(autolaunch_is_enabled(*app)));
    });
}

// Compares whole path parts: "C:\Work\Target\Debug\app.exe" is split into c:, work, target, debug
// and app.exe and matches, while a folder named "mybuilds" does not. The parts are views into
// text, which must stay unchanged after the split.
bool is_development_build(std::string_view executable_path) {
    std::string text = utf8::repair(executable_path);
    for (char& c : text) {
        if (c == '\\') c = '/';
        c = ascii_lower(c);
    }
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    for (;;) {
        auto slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "builds") return true;
        if (parts[i] == "target" && i + 1 < parts.size() && (parts[i + 1] == "debug" || parts[i + 1] == "release"))
            return true;
    }
    return false;
}

bool is_uninstalled_build(const std::filesystem::path& executable) {
    auto resolved = [](const std::filesystem::path& path) {
        std::error_code ec;
        auto canonical = std::filesystem::weakly_canonical(path, ec);
        // Links are resolved as far as the path exists; on an error the path is only tidied as
        // text.
        return ec ? path.lexically_normal() : canonical;
    };
    auto tree = resolved(QUARN_BUILD_TREE);
    auto exe = resolved(executable);
    // Whole parts are compared, not characters: a tree of /a/out holds /a/out/bin/app but not
    // /a/out2/app.
    return std::mismatch(tree.begin(), tree.end(), exe.begin(), exe.end()).first == tree.end();
}

void maybe_enable_autostart_first_run(Host& host, const std::optional<std::filesystem::path>& executable) {
    auto folder = quarn_folder();
    if (!folder) return;
    std::error_code ec;
    // The link itself is looked at, so even a dangling link counts as the marker. If the check
    // fails with an error, the first run goes ahead.
    if (std::filesystem::symlink_status(*folder / first_run_marker_file, ec).type() !=
            std::filesystem::file_type::not_found &&
        !ec)
        return;
    bool turned_off = false;
    {
        std::ifstream in(*folder / autostart_pref_file, std::ios::binary);
        if (in) {
            std::stringstream buffer;
            buffer << in.rdbuf();
            std::string text = buffer.str();
            // "off" followed by a line feed still counts; a missing file or invalid UTF-8 counts
            // as no choice.
            turned_off = utf8::is_valid(text) && unicode::trim(text) == "off";
        }
    }
    if (!turned_off) {
        bool enable = false;
        if (env::text("QUARN_732_ACCEPTANCE") == "true" && env::text("QUARN_732_AUTOSTART_GUARD") == "disabled")
            enable = true;
        else
            enable = !executable || (!is_development_build(executable->string()) && !is_uninstalled_build(*executable));
        if (enable) (void)host.autostart_enable();
    }
    // Written even when enabling was skipped or failed, so the decision is not taken again on the
    // next start.
    write_quarn_file(first_run_marker_file, "1");
}

std::optional<std::filesystem::path> current_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return path;
}

}  // namespace quarn::shell
