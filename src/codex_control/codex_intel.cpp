// codex_intel.cpp — the Codex download list: admin manifest first, vendor feed as the fallback.
#include "codex_control/codex_intel.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <utility>

#include "build_settings.hpp"
#include "platform/base/decimal.hpp"
#include "platform/base/env.hpp"
#include "platform/base/json.hpp"
#include "platform/http.hpp"

namespace quarn::codex_control::codex_intel {
namespace {

constexpr std::string_view user_agent = "quarn codex-installer";
constexpr std::chrono::seconds fetch_timeout{15};

struct Settings {
    std::mutex mutex;
    std::optional<DownloadHost> host_override;
    Clock clock;
};

Settings& settings() {
    static Settings instance;
    return instance;
}

struct Cache {
    std::mutex mutex;
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::vector<DownloadSource>>> entry;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

std::chrono::steady_clock::time_point now() {
    Clock clock;
    {
        std::lock_guard lock(settings().mutex);
        clock = settings().clock;
    }
    return clock ? clock() : std::chrono::steady_clock::now();
}

std::string_view strip_trailing_slashes(std::string_view text) {
    while (text.ends_with('/')) text.remove_suffix(1);
    return text;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

const std::string* text_member(const json::Map& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

const json::Map* object_member(const json::Map& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// The text between the first `open` at or after `from` and the next `close`; none without both.
std::optional<std::string_view> between(std::string_view text, std::string_view open, std::string_view close) {
    auto start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    start += open.size();
    auto end = text.find(close, start);
    if (end == std::string_view::npos) return std::nullopt;
    return text.substr(start, end - start);
}

struct FeedItem {
    std::uint64_t build = 0;
    DownloadSource archive{};
};

std::optional<FeedItem> parse_item(std::string_view piece) {
    auto item_end = piece.find("</item>");
    if (item_end == std::string_view::npos) return std::nullopt;
    std::string item(piece.substr(0, item_end));

    auto version = between(item, "<sparkle:version>", "</sparkle:version>");
    if (!version) return std::nullopt;
    auto build = plus_decimal_u64(*version);
    if (!build) return std::nullopt;

    constexpr std::string_view deltas_open = "<sparkle:deltas>";
    constexpr std::string_view deltas_close = "</sparkle:deltas>";
    for (auto open = item.find(deltas_open); open != std::string::npos; open = item.find(deltas_open)) {
        auto close = item.find(deltas_close, open + deltas_open.size());
        if (close == std::string::npos) return std::nullopt;
        item.erase(open, close + deltas_close.size() - open);
    }

    auto enclosure = item.find("<enclosure");
    if (enclosure == std::string::npos) return std::nullopt;
    auto tag_end = item.find('>', enclosure);
    if (tag_end == std::string::npos) return std::nullopt;
    auto tag = std::string_view(item).substr(enclosure, tag_end - enclosure);
    auto url = between(tag, "url=\"", "\"");
    if (!url || !official_x64_zip(*url)) return std::nullopt;
    DownloadSource archive{.url = std::string(*url)};
    if (auto signature = between(tag, "sparkle:edSignature=\"", "\"")) archive.signature = std::string(*signature);
    return FeedItem{*build, std::move(archive)};
}

std::optional<std::vector<DownloadSource>> from_manifest(const std::string& text) {
    auto manifest = json::parse(text);
    if (!manifest) return std::nullopt;
    const json::Map* latest = nullptr;
    if (auto platforms = object_member(*manifest, "platforms"))
        if (auto entry = object_member(*platforms, platform)) latest = object_member(*entry, "latest");
    if (!latest) return std::nullopt;
    auto official = text_member(*latest, "officialUrl");
    if (!official || !official_x64_zip(*official)) return std::nullopt;

    std::vector<DownloadSource> urls;
    if (auto mirror = object_member(*manifest, "mirror")) {
        auto available = mirror->find("available");
        auto base = text_member(*mirror, "baseUrl");
        auto key = text_member(*latest, "mirrorKey");
        if (available != mirror->end() && *available == true && base && key)
            if (auto url = mirror_archive_url(*base, *key)) urls.push_back({std::move(*url)});
    }
    if (urls.empty() || urls.front().url != *official) urls.push_back({*official});
    return urls;
}

}  // namespace

std::optional<std::string> mirror_archive_url(std::string_view base, std::string_view key) {
    if (!base.starts_with("https://") || !key.starts_with("codex/mac-x64/")) return std::nullopt;
    return std::string(strip_trailing_slashes(base)) + "/" + std::string(key);
}

DownloadHost download_host() {
    std::lock_guard lock(settings().mutex);
    if (settings().host_override) return *settings().host_override;
    return DownloadHost{.authority = std::string(build_settings::codex_download_host),
                        .signing_key = std::string(build_settings::codex_archive_public_key)};
}

void set_download_host(std::optional<DownloadHost> host) {
    std::lock_guard lock(settings().mutex);
    settings().host_override = std::move(host);
}

void set_cache_clock(Clock clock) {
    std::lock_guard lock(settings().mutex);
    settings().clock = std::move(clock);
}

void clear_cache() {
    std::lock_guard lock(cache().mutex);
    cache().entry.reset();
}

std::string appcast_url() {
    return "https://" + download_host().authority + std::string(appcast_path);
}

std::optional<std::string> fetch_text(const std::string& url) {
    http::Request request{.url = url,
                          .headers = {{"User-Agent", std::string(user_agent)}},
                          .timeout = fetch_timeout,
                          .ca_file = download_host().ca_file};
    auto answer = http::send(request);
    if (!answer) return std::nullopt;
    return std::move(answer->body);
}

bool official_x64_zip(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return false;
    auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
    auto host = url_part(parsed.get(), CURLUPART_HOST);
    auto path = url_part(parsed.get(), CURLUPART_PATH);
    if (!scheme || *scheme != "https" || !host || !path) return false;
    auto authority = *host;
    if (auto port = url_part(parsed.get(), CURLUPART_PORT)) authority += ":" + *port;
    return authority == download_host().authority && path->starts_with(archive_path_prefix) && path->ends_with(".zip");
}

std::optional<DownloadSource> appcast_archive(std::string_view feed) {
    std::optional<FeedItem> best;
    auto at = feed.find("<item>");
    while (at != std::string_view::npos) {
        auto start = at + std::string_view("<item>").size();
        at = feed.find("<item>", start);
        auto piece = feed.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        auto item = parse_item(piece);
        if (item && (!best || item->build >= best->build)) best = std::move(item);
    }
    if (!best) return std::nullopt;
    return std::move(best->archive);
}

std::optional<std::string> appcast_archive_url(std::string_view feed) {
    auto archive = appcast_archive(feed);
    if (!archive) return std::nullopt;
    return std::move(archive->url);
}

std::vector<DownloadSource> download_sources() {
    {
        std::lock_guard lock(cache().mutex);
        if (cache().entry && now() - cache().entry->first < cache_lifetime) return cache().entry->second;
    }

    auto origin = env::text("QUARN_ADMIN_URL").value_or(std::string(build_settings::admin_origin));
    std::vector<DownloadSource> urls;
    auto manifest = fetch_text(std::string(strip_trailing_slashes(origin)) + std::string(manifest_path));
    if (auto listed = manifest ? from_manifest(*manifest) : std::nullopt) {
        urls = std::move(*listed);
    } else if (auto feed = fetch_text(appcast_url())) {
        if (auto archive = appcast_archive(*feed)) urls.push_back(std::move(*archive));
    }

    if (!urls.empty()) {
        std::lock_guard lock(cache().mutex);
        cache().entry.emplace(now(), urls);
    }
    return urls;
}

std::vector<std::string> download_urls() {
    std::vector<std::string> urls;
    for (auto& source : download_sources()) urls.push_back(std::move(source.url));
    return urls;
}

}  // namespace quarn::codex_control::codex_intel
