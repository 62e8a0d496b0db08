#include "codex_control/codex_update.hpp"

#include <vector>

#include "codex_control/codex_status.hpp"
#include "codex_control/system_tool.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"
#include "shell/version.hpp"

namespace quarn::codex_control {
namespace {

// `brew info` may refresh Homebrew's own index first.
constexpr std::chrono::milliseconds brew_info_time_limit{120000};

// The pieces of a text between runs of Unicode white space.
std::vector<std::string> white_space_pieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        char32_t c = utf8::decode_at(text, pos);
        if (unicode::is_white_space(c)) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece.append(text.substr(start, pos - start));
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// The newest version `brew info` reports; none when it cannot say.
std::optional<std::string> brew_latest() {
    auto out = run_tool({"brew", "info", "--cask", std::string(codex_cask)}, brew_info_time_limit);
    if (!out || !out->success()) return std::nullopt;
    return latest_from_brew_info(utf8::repair(out->out));
}

bool write_update_key(const std::string& domain, const char* key, bool enabled) {
    auto out = run_tool({"defaults", "write", domain, key, "-bool", enabled ? "YES" : "NO"});
    return out && out->success();
}

}  // namespace

json::Record CodexUpdate::to_json() const {
    json::Record out = json::Record::object();
    out["installed"] = json::or_null(installed);
    out["latest"] = json::or_null(latest);
    out["update_available"] = update_available;
    return out;
}

Result<std::string> codex_update() {
    // No time limit: an upgrade downloads the whole app and takes as long as the network does.
    auto out = process::run({.argv = {"brew", "upgrade", "--cask", std::string(codex_cask)}});
    if (!out) return fail("调用 brew 失败（确认 Codex 经 Homebrew cask 安装）: " + process::start_failure_cause(out.error()));
    if (!out->success()) {
        std::string err = utf8::repair(out->err);
        // Homebrew prints such words beside real failures too ("A newer Command Line Tools release is
        // available"), so they count only when the installed version is really not behind.
        bool says_current = false;
        for (std::string_view current : {"already installed", "up-to-date", "newer"})
            says_current = says_current || err.find(current) != std::string::npos;
        if (says_current) {
            auto installed = compute_codex_status(Refresh::force).version;
            auto latest = brew_latest();
            if (installed && latest && !shell::version_lt(*installed, *latest)) return std::string("Codex 已是最新版本");
        }
        return fail("brew upgrade 失败: " + std::string(unicode::trim(err)));
    }
    auto status = compute_codex_status(Refresh::force);
    return "Codex 已更新到 " + status.version.value_or("?");
}

std::optional<std::string> latest_from_brew_info(std::string_view output) {
    if (output.empty()) return std::nullopt;
    std::string_view line = output.substr(0, output.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    for (const std::string& whole : white_space_pieces(line)) {
        std::string_view piece = whole;
        if (piece[0] < '0' || piece[0] > '9') continue;
        while (piece.ends_with(',')) piece.remove_suffix(1);
        return std::string(piece);
    }
    return std::nullopt;
}

CodexUpdate codex_check_update_blocking() {
    CodexUpdate update{.installed = compute_codex_status(Refresh::cached).version};
    update.latest = brew_latest();
    update.update_available = update.installed && update.latest && shell::version_lt(*update.installed, *update.latest);
    return update;
}

Result<bool> set_codex_auto_update(bool enabled) {
    std::string domain(codex_bundle_id);
    // An id beginning with "-" would reach `defaults` as an option: the fixed domain is written instead.
    if (auto bundle = macos_app_dir())
        if (auto id = read_bundle_id(*bundle); id && !id->starts_with('-')) domain = *id;
    for (const char* key : {codex_auto_check_key, "SUAutomaticallyUpdate"})
        if (!write_update_key(domain, key, enabled)) return fail("defaults write " + std::string(key) + " 失败");
    // Read back where it was written: Codex's own domain may hold another app's older value.
    return codex_auto_update_enabled(domain);
}

}  // namespace quarn::codex_control
