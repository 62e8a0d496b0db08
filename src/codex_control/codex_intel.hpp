// codex_intel.hpp — where the official Intel archive of the Codex app is downloaded from: the
// organisation's mirror named by the admin server's Codex manifest, else the vendor's update feed.
// The list is cached for five minutes so that one onboarding fetches it once.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::codex_control::codex_intel {

inline constexpr std::string_view platform = "mac-x64";
inline constexpr std::string_view manifest_path = "/api/v1/codex/manifest?platform=mac-x64&channel=latest";
inline constexpr std::string_view appcast_path = "/codex-app-prod/appcast-x64.xml";
inline constexpr std::string_view archive_path_prefix = "/codex-app-prod/ChatGPT-darwin-x64-";
inline constexpr std::chrono::seconds cache_lifetime{300};

// The vendor's download host ("host" or "host:port"), the roots its TLS is checked against (none: the
// system's) and the vendor's Ed25519 key for its archives (base64; empty: none, nothing is checked).
// Production uses the build settings; tests aim it at a loopback fake.
struct DownloadHost {
    std::string authority{};
    std::optional<std::filesystem::path> ca_file{};
    std::string signing_key{};
};
DownloadHost download_host();
void set_download_host(std::optional<DownloadHost> host);  // none: back to the build setting

// "https://<download host>/codex-app-prod/appcast-x64.xml".
std::string appcast_url();

// A GET with the installer's User-Agent and a 15 s limit; the body of an answer below 400, else none.
std::optional<std::string> fetch_text(const std::string& url);

// https, host exactly the download host, the archive path prefix and ".zip".
bool official_x64_zip(std::string_view url);

// The archive on the organisation's mirror: the base without its trailing "/", "/" and the key, when
// the base is https and the key lies below "codex/mac-x64/"; none otherwise.
std::optional<std::string> mirror_archive_url(std::string_view base, std::string_view key);

// One place to download the archive from, with the vendor's signature of the archive (base64 Ed25519,
// the enclosure's sparkle:edSignature) when the feed published one. The manifest publishes none.
struct DownloadSource {
    std::string url{};
    std::optional<std::string> signature{};
    bool operator==(const DownloadSource&) const = default;
};

// The full archive of the newest qualifying feed item (the later one on a tie); none when no item
// qualifies. Read as plain text.
std::optional<DownloadSource> appcast_archive(std::string_view feed);
std::optional<std::string> appcast_archive_url(std::string_view feed);

// Best first; empty when nothing usable was found. Never fails.
std::vector<DownloadSource> download_sources();
std::vector<std::string> download_urls();  // the sources' URLs

// The cache's clock, replaceable so that its expiry can be tested; none: the steady clock.
using Clock = std::function<std::chrono::steady_clock::time_point()>;
void set_cache_clock(Clock clock);
void clear_cache();

}  // namespace quarn::codex_control::codex_intel
