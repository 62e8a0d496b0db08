#include "codex_control/codex_status.hpp"

#include <system_error>

#include "codex_control/system_tool.hpp"
#include "fixtures/models_interaction.hpp"
#include "fixtures/onboarding_fixture.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "shell/app_roots.hpp"

namespace quarn::codex_control {
namespace {

namespace fs = std::filesystem;

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

fs::path bundle_cli(const fs::path& bundle) {
    return bundle / "Contents/Resources/codex";
}

std::optional<std::string> read_plist_key(const fs::path& bundle, std::string key) {
    return trimmed_answer({"defaults", "read", (bundle / "Contents/Info.plist").string(), std::move(key)});
}

std::optional<std::string> first_nonblank_line(std::string_view text) {
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::string_view trimmed = unicode::trim(line);
        if (!trimmed.empty()) return std::string(trimmed);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<fs::path> which(const char* name) {
    auto out = run_tool({"which", name});
    if (!out || !out->success()) return std::nullopt;
    auto line = first_nonblank_line(utf8::repair(out->out));
    if (!line) return std::nullopt;
    return fs::path(*line);
}

}  // namespace

json::Record CodexStatus::to_json() const {
    json::Record out = json::Record::object();
    out["installed"] = installed;
    out["version"] = json::or_null(version);
    out["running"] = running;
    out["auto_update"] = auto_update;
    return out;
}

std::vector<fs::path> codex_bundle_candidates() {
    fs::path apps = shell::app_roots().applications;
    return {apps / "Codex.app", apps / "ChatGPT.app"};
}

std::optional<fs::path> macos_app_dir() {
    for (const fs::path& bundle : codex_bundle_candidates()) {
        if (!path_exists(bundle)) continue;
        if (path_exists(bundle_cli(bundle)) || read_bundle_id(bundle) == codex_bundle_id) return bundle;
    }
    return std::nullopt;
}

std::optional<std::string> read_bundle_id(const fs::path& bundle) {
    return read_plist_key(bundle, "CFBundleIdentifier");
}

InstallFacts codex_install_version() {
    if (auto bundle = macos_app_dir())
        return {.installed = true, .version = read_plist_key(*bundle, "CFBundleShortVersionString")};
    return {.installed = standalone_codex_cli_path().has_value(), .version = std::nullopt};
}

std::optional<fs::path> standalone_codex_cli_path() {
    if (auto found = which("codex")) return found;
    return which("codex.exe");
}

std::optional<fs::path> codex_cli_path() {
    if (auto bundle = macos_app_dir()) {
        fs::path cli = bundle_cli(*bundle);
        if (path_exists(cli)) return cli;
    }
    return standalone_codex_cli_path();
}

bool codex_running() {
    auto out = run_tool({"pgrep", "-f", std::string(codex_process_pattern)});
    return out && !out->out.empty();
}

bool codex_auto_update_enabled(std::string_view domain) {
    auto out = run_tool({"defaults", "read", std::string(domain), codex_auto_check_key});
    if (!out || !out->success()) return true;
    return unicode::trim(utf8::repair(out->out)) != "0";
}

namespace {

// The fixture modes' fixed facts, none outside them.
std::optional<CodexStatus> fixture_status() {
    if (history::models_interaction_acceptance_mode())
        return CodexStatus{.installed = true,
                           .version = history::models_interaction_candidate_version(),
                           .running = true,
                           .auto_update = false};
    if (auto mode = codex_onboarding_acceptance_mode()) {
        if (*mode == "installed")
            return CodexStatus{.installed = true, .version = "acceptance-fixture", .running = false, .auto_update = true};
        return CodexStatus{.installed = false, .version = std::nullopt, .running = false, .auto_update = true};
    }
    return std::nullopt;
}

InstallFacts cached_install_facts(Refresh refresh) {
    // A poisoned cache is still used: its worst case is a stale pair, refreshed when forced.
    auto locked = CODEX_INSTALL_CACHE.lock();
    if (!*locked.guard || refresh == Refresh::force) *locked.guard = codex_install_version();
    return **locked.guard;
}

}  // namespace

CodexStatus compute_codex_status(Refresh refresh) {
    if (auto fixed = fixture_status()) return std::move(*fixed);
    InstallFacts facts = cached_install_facts(refresh);
    CodexStatus status{.installed = facts.installed, .version = std::move(facts.version)};
    status.running = codex_running();
    status.auto_update = codex_auto_update_enabled();
    return status;
}

std::optional<std::string> installed_codex_version() {
    if (auto fixed = fixture_status()) return std::move(fixed->version);
    return cached_install_facts(Refresh::cached).version;
}

}  // namespace quarn::codex_control
