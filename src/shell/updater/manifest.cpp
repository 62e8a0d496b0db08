#include "shell/updater/manifest.hpp"

#include <regex>

#include "platform/base/json.hpp"

namespace quarn::shell::updater {
namespace {

std::unexpected<std::string> malformed(const std::string& what) {
    return fail("the update manifest is malformed: " + what);
}

Result<std::optional<std::string>> optional_text(const json::Map& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::optional<std::string>{};
    if (!found->is_string()) return malformed("`" + std::string(key) + "` is not a text");
    return std::optional<std::string>(found->get<std::string>());
}

Result<ReleaseEntry> read_entry(const json::Map& object, const std::string& where) {
    auto url = TRY(optional_text(object, "url"));
    auto signature = TRY(optional_text(object, "signature"));
    if (!url || url->empty()) return malformed(where + " has no `url`");
    if (!signature || signature->empty()) return malformed(where + " has no `signature`");
    return ReleaseEntry{*url, *signature};
}

bool is_rfc3339(const std::string& text) {
    static const std::regex form(R"(\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2}))");
    return std::regex_match(text, form);
}

}  // namespace

Result<ReleaseManifest> parse_manifest(std::string_view text) {
    auto parsed = json::parse_strict(text);
    if (!parsed) return malformed(parsed.error());
    if (!parsed->is_object()) return malformed("not a JSON object");
    const json::Map& root = *parsed;
    ReleaseManifest manifest;
    auto version = TRY(optional_text(root, "version"));
    if (!version) return malformed("no `version`");
    auto semver = parse_semver(*version);
    if (!semver) return malformed("`version`: " + semver.error());
    manifest.version = *version;
    manifest.semver = std::move(*semver);
    manifest.notes = TRY(optional_text(root, "notes"));
    manifest.pub_date = TRY(optional_text(root, "pub_date"));
    if (manifest.pub_date && !is_rfc3339(*manifest.pub_date)) return malformed("`pub_date` is not an RFC 3339 time");

    if (auto platforms = root.find("platforms"); platforms != root.end() && !platforms->is_null()) {
        if (!platforms->is_object()) return malformed("`platforms` is not an object");
        manifest.platforms.emplace();
        for (const auto& [target, entry] : platforms->items()) {
            if (!entry.is_object()) return malformed("the `platforms` entry \"" + target + "\" is not an object");
            manifest.platforms->emplace(target, TRY(read_entry(entry, "the `platforms` entry \"" + target + "\"")));
        }
    }
    if (root.contains("url") || root.contains("signature")) manifest.top_level = TRY(read_entry(root, "the manifest"));
    if (!manifest.platforms && !manifest.top_level) return malformed("neither `platforms` nor `url` and `signature`");
    return manifest;
}

std::string build_target() {
#if defined(__APPLE__)
    std::string os = "darwin";
#else
    std::string os = "linux";
#endif
#if defined(__x86_64__)
    std::string arch = "x86_64";
#elif defined(__aarch64__)
    std::string arch = "aarch64";
#else
    std::string arch = "unknown";
#endif
    return os + "-" + arch;
}

std::vector<std::string> fallback_targets(std::string_view target) {
    return {std::string(target) + "-app", std::string(target)};
}

Result<ReleaseEntry> select_entry(const ReleaseManifest& manifest, std::string_view target) {
    auto tried = fallback_targets(target);
    if (manifest.platforms)
        for (const auto& name : tried)
            if (auto found = manifest.platforms->find(name); found != manifest.platforms->end()) return found->second;
    if (manifest.top_level) return *manifest.top_level;
    std::string names;
    for (const auto& name : tried) names += (names.empty() ? "" : ", ") + json::string_text(name);
    return fail("None of the fallback platforms [" + names + "] were found in the response `platforms` object");
}

}  // namespace quarn::shell::updater
