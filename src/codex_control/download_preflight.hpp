// download_preflight.hpp — whether the official Codex archive can be reached at all, answered within
// about two seconds so that the onboarding view can offer the manual installation instead of a
// download that would fail. Every download URL is asked with a HEAD request, in parallel.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "commands/dispatcher.hpp"
#include "platform/base/json.hpp"

namespace quarn::codex_control {

struct CodexDownloadPreflight {
    bool reachable = false;
    bool timed_out = false;
    std::optional<std::string> error{};

    json::Record to_json() const;  // reachable, timed_out, error
    bool operator==(const CodexDownloadPreflight&) const = default;
};

struct PreflightTiming {
    std::chrono::milliseconds wait{2000};     // the caller's whole wait
    std::chrono::milliseconds per_url{1800};  // one HEAD request
};

// One URL: reachable below 400, else "HTTP <status>", "unavailable", "timeout" or "invalid-url".
CodexDownloadPreflight codex_download_preflight_probe_url(const std::string& url, PreflightTiming timing = {});

// Every download URL at once: the first reachable verdict, else the last failure to arrive;
// "Intel Codex manifest unavailable" without any URL.
CodexDownloadPreflight codex_download_preflight_probe(PreflightTiming timing = {});

// The command's work: a fixed verdict in the "timeout" and "fallback" fixture modes, else the probe
// on a detached thread, waited for at most `timing.wait`. Leaves a receipt in fixture mode.
CodexDownloadPreflight codex_download_preflight(PreflightTiming timing = {});

// codex_download_preflight.
void bind_preflight_commands(shell::CommandHandlers& handlers, PreflightTiming timing = {});

}  // namespace quarn::codex_control
