// updater.hpp — the app's self-update: ask the download server's release manifest whether a newer
// version exists for this build, then download that archive (streamed through the minisign check),
// unpack it beside the app bundle and swap it in. Nothing is installed unless the archive matches the
// build's update key.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "shell/updater/manifest.hpp"

namespace quarn::shell::updater {

inline constexpr std::string_view manifest_path = "/quarn/latest.json";

struct UpdaterSettings {
    std::string endpoint{};    // the manifest's address (https)
    std::string public_key{};  // Base64 of the minisign public-key file
    std::string current_version{};
    std::string target = build_target();
    // The running app's bundle; none when the app does not run from one.
    std::function<std::optional<std::filesystem::path>()> bundle{};
    std::optional<std::filesystem::path> ca_file{};  // roots instead of the system's
    std::chrono::milliseconds connect_timeout{30'000};
    std::chrono::seconds stall_limit{60};
    // The whole manifest fetch: a server that trickles bytes would hold the check for ever.
    std::chrono::milliseconds manifest_limit{60'000};
};

// The build's download server and update key, this app's bundle.
UpdaterSettings default_updater_settings(std::string current_version);

struct UpdateOffer {
    std::string version{};
    std::string current_version{};
    std::optional<std::string> date{};
    std::optional<std::string> body{};
    ReleaseEntry entry{};

    json::Record to_json() const;  // version, currentVersion, date, body
};

struct DownloadEvent {
    enum class Kind { started, progress, finished };
    Kind kind = Kind::started;
    std::optional<std::uint64_t> content_length{};  // started
    std::uint64_t chunk_length = 0;                 // progress

    // {"event":"Started","data":{"contentLength":n|null}}, {"event":"Progress","data":{"chunkLength":n}},
    // {"event":"Finished"}
    std::string to_json() const;
};

// The version a verified archive's trusted comment names (a field "version:X" among its tab- or
// blank-separated fields) must be the offered one, and newer than the running one: an older release
// signed with the same key, served under a newer manifest version, is not installed.
[[nodiscard]] Result<void> check_signed_version(std::string_view trusted_comment, std::string_view offered,
                                                std::string_view current_version);

// The offer for `manifest` as seen by a build at `current_version` for `target`: none unless the
// manifest's version is newer; fails when no entry fits the target.
[[nodiscard]] Result<std::optional<UpdateOffer>> offer_for(const ReleaseManifest& manifest,
                                                           std::string_view current_version, std::string_view target);

class Updater {
public:
    explicit Updater(UpdaterSettings settings) : m_settings(std::move(settings)) {}

    // Fetches the manifest; remembers the offer (or its absence) for download_and_install.
    [[nodiscard]] Result<std::optional<UpdateOffer>> check();

    // Installs what the last check offered. `on_event` hears Started, one Progress per chunk received
    // and Finished once the archive is verified. One install at a time.
    [[nodiscard]] Result<void> download_and_install(const std::function<void(const DownloadEvent&)>& on_event);

private:
    UpdaterSettings m_settings;
    std::mutex m_mutex;
    std::optional<UpdateOffer> m_offer;
    std::atomic<bool> m_installing{false};
};

}  // namespace quarn::shell::updater
