// sidecar_world.hpp — a temp home with a config.toml, a free port for the stand-in sidecar and the
// file the sidecar records into.
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/thread.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_home.hpp"
#include "voice/process_slot.hpp"

namespace quarn::testkit {

struct SidecarWorld {
    TempHome home;
    std::filesystem::path config = home.codex_home() / "config.toml";
    std::filesystem::path record = home.root() / "sidecar.log";
    int port = unused_loopback_port();

    explicit SidecarWorld(const std::string& mode = "serve") {
        home.env().set("QUARN_VOICE_PORT", std::to_string(port));
        home.env().set("FAKE_SIDECAR_RECORD", record.string());
        home.env().set("FAKE_SIDECAR_MODE", mode);
    }
    // Whatever a test left running is ended with the fixture, and its watcher is waited for: a detached
    // thread still running at process exit races with the static destructors.
    ~SidecarWorld() {
        (void)voice::stop_after_cancel();
        (void)wait_for_started_threads(std::chrono::seconds(30));
    }

    std::vector<std::string> recorded() const { return read_lines(record); }
    std::vector<std::string> starts() const {
        std::vector<std::string> out;
        for (const auto& line : recorded())
            if (line.starts_with("start ")) out.push_back(line.substr(6));
        return out;
    }
};

inline bool process_alive(std::uint32_t pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

}  // namespace quarn::testkit
