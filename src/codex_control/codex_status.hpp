// codex_status.hpp — finding the Codex desktop app and its command line, and what state the app is in.
// Everything here runs the system tools (`defaults`, `which`, `pgrep`) synchronously on the caller's
// thread and never fails: a tool that is missing, exits non-zero or prints nothing gives the default
// (no bundle, no version, no command line, not running, auto-update on).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/poisonable_mutex.hpp"

namespace quarn::codex_control {

inline constexpr std::string_view codex_bundle_id = "com.openai.codex";
// The Codex app's preference that turns its own update checks on.
inline constexpr const char* codex_auto_check_key = "SUEnableAutomaticChecks";
// Matches every process of either bundle; `pgrep -f` looks for it, `pkill -f` ends it.
inline constexpr std::string_view codex_process_pattern = R"((Codex|ChatGPT)\.app/Contents/MacOS)";

struct CodexStatus {
    bool installed = false;
    std::optional<std::string> version{};
    bool running = false;
    bool auto_update = true;

    json::Record to_json() const;  // installed, version, running, auto_update, in that order
    bool operator==(const CodexStatus&) const = default;
};

// The install facts; filled by the first status request outside the fixture modes and replaced by
// every forced one. Held while the facts are refreshed, so a second caller waits and reuses them.
struct InstallFacts {
    bool installed = false;
    std::optional<std::string> version{};
};
inline PoisonableMutex<std::optional<InstallFacts>> CODEX_INSTALL_CACHE;

// "Codex.app", then "ChatGPT.app", in the applications folder.
std::vector<std::filesystem::path> codex_bundle_candidates();

// The first candidate that exists and holds Contents/Resources/codex or carries the Codex bundle id.
std::optional<std::filesystem::path> macos_app_dir();

// `defaults read <bundle>/Contents/Info.plist CFBundleIdentifier`, trimmed; none unless it exits 0
// with some text.
std::optional<std::string> read_bundle_id(const std::filesystem::path& bundle);

// Installed and version from the bundle; without a bundle, installed when a stand-alone CLI exists.
InstallFacts codex_install_version();

// The first non-blank line of `which codex`, else of `which codex.exe`.
std::optional<std::filesystem::path> standalone_codex_cli_path();

// The bundle's Contents/Resources/codex when it exists, else the stand-alone command line.
std::optional<std::filesystem::path> codex_cli_path();

// Whether `pgrep -f` prints anything for the process pattern; its exit status is not looked at.
bool codex_running();

// False only when the update check key of the domain (Codex's, unless given) reads exactly "0".
bool codex_auto_update_enabled(std::string_view domain = codex_bundle_id);

enum class Refresh { cached, force };

// The fixture modes answer fixed values without running anything; otherwise the install facts come
// from the cache (refreshed when empty or forced) and running and auto-update are read fresh.
CodexStatus compute_codex_status(Refresh refresh);

}  // namespace quarn::codex_control
