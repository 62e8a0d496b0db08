// mirror_update.cpp — the manifest check of the software settings view.
#include "codex_control/mirror_update.hpp"

#include "codex_control/codex_intel.hpp"
#include "codex_control/codex_status.hpp"
#include "platform/http.hpp"
#include "shell/version.hpp"

namespace quarn::codex_control {
namespace {

constexpr std::chrono::seconds manifest_timeout{15};

std::optional<std::string> text_at(const json::Map& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

const json::Map& member(const json::Map& object, std::string_view key) {
    static const json::Map none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

}  // namespace

json::Record CodexMirrorUpdate::to_json() const {
    json::Record out = json::Record::object();
    out["installed"] = json::or_null(installed);
    out["latest"] = json::or_null(latest);
    out["update_available"] = update_available;
    out["download_url"] = json::or_null(download_url);
    out["official_url"] = json::or_null(official_url);
    out["mirror_available"] = mirror_available;
    out["platform"] = codex_intel::platform;
    return out;
}

Result<CodexMirrorUpdate> codex_mirror_update_check(std::string_view admin_url) {
    CodexMirrorUpdate update;
    update.installed = compute_codex_status(Refresh::cached).version;

    while (admin_url.ends_with('/')) admin_url.remove_suffix(1);
    auto answer = http::send(http::Request{.url = std::string(admin_url) + std::string(codex_intel::manifest_path),
                                           .timeout = manifest_timeout});
    if (!answer) {
        if (answer.error().kind == http::FailureKind::body_unreadable)
            return fail("读取 manifest 响应失败: " + answer.error().message);
        return fail("拉 Codex manifest 失败: " + answer.error().message);
    }
    auto manifest = json::parse(answer->body);
    if (!manifest) return fail("解析 manifest 失败: " + manifest.error());

    const json::Map& mirror = member(*manifest, "mirror");
    update.mirror_available = member(mirror, "available") == true;
    std::string base = text_at(mirror, "baseUrl").value_or("");

    const json::Map& latest = member(member(member(*manifest, "platforms"), codex_intel::platform), "latest");
    update.latest = text_at(latest, "version");
    update.official_url = text_at(latest, "officialUrl");
    auto key = text_at(latest, "mirrorKey");
    // The link is opened in the browser: a mirror only by https and only for its archive folder, as the
    // install's download list takes it.
    std::optional<std::string> mirrored;
    if (key && update.mirror_available) mirrored = codex_intel::mirror_archive_url(base, *key);
    update.download_url = mirrored ? mirrored : update.official_url;
    update.update_available = update.installed && update.latest && shell::version_lt(*update.installed, *update.latest);
    return update;
}

}  // namespace quarn::codex_control
