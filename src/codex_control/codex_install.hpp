// codex_install.hpp — the one-click install of the Codex app: download the official archive with
// progress into a temporary sibling, check it, rename it into place, mark it for the system's own check
// (the quarantine attribute) and hand it to the system's `open`, which unpacks it. Nothing of the archive is run by the
// app. Every outcome is broadcast on "codex-install-progress"; in fixture mode each step also leaves a receipt.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"
#include "platform/base/json.hpp"
#include "platform/host.hpp"
#include "platform/http.hpp"
#include "shell/tray_menu.hpp"

namespace quarn::codex_control {

inline constexpr std::string_view install_progress_event = "codex-install-progress";
inline constexpr std::string_view install_archive_name = "Codex.zip";

struct CodexInstallProgress {
    std::string stage{};  // "downloading", "opening", "complete" or "failed"
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total{};
    std::optional<std::string> path{};
    std::optional<std::string> error{};

    json::Record to_json() const;  // stage, downloaded, total, path, error
};

enum class InstallFailure : int { unreachable = 0, timeout = 1, read = 2, save = 3, open = 4 };

// The user's text for a failure code.
std::string_view install_failure_text(InstallFailure code);

struct InstallTiming {
    std::chrono::milliseconds connect{30'000};
    std::chrono::seconds read{30};  // no byte of the answer for this long ends the download
};

// "Library/Application Support/quarn/codex-download" in the home folder; none when the home is unset,
// empty or relative.
std::optional<std::filesystem::path> codex_download_folder();

// A GET of the archive over https only (redirects too, and only within its origin when
// `within_origin`), TLS checked against the download host's roots, its body handed to `sink`.
http::Outcome macos_codex_dmg_request_with_timeouts(const std::string& url, std::chrono::milliseconds connect_timeout,
                                                    std::chrono::seconds read_timeout, http::BodySink sink,
                                                    bool within_origin = false);

// A request without a usable answer: timeout for a time-out, else unreachable.
InstallFailure classify_codex_download_error(const http::Failure& failure);
// A body that broke off: timeout for a time-out, else read.
InstallFailure classify_codex_body_read_error(const http::Failure& failure);

CodexInstallProgress codex_install_failed_progress(InstallFailure code, std::uint64_t downloaded,
                                                   std::optional<std::uint64_t> total, std::optional<std::string> path);

// Broadcasts "codex-install-progress"; a failure to broadcast is ignored.
void emit_codex_install_progress(const AppHandle& app, const CodexInstallProgress& progress);

// One whole install on the calling thread. Only one runs at a time: while one runs, another call does
// nothing and answers false.
bool run_codex_install(const AppHandle& app, InstallTiming timing = {});

// run_codex_install on a thread of its own, unless an install runs already; false when nothing started.
bool start_codex_install(const AppHandle& app, InstallTiming timing = {});

// install_codex.
void bind_install_commands(shell::CommandHandlers& handlers, InstallTiming timing = {});

// The tray's Codex item: focus or launch an installed app, else start the install.
shell::TrayCodexActions codex_tray_actions();

}  // namespace quarn::codex_control
