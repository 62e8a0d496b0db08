#include "codex_config/prefs_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "account/admin_http.hpp"
#include "account/auth_session.hpp"
#include "account/keychain.hpp"
#include "codex_config/agents_md.hpp"
#include "codex_config/file_bytes.hpp"
#include "codex_config/file_replace.hpp"
#include "commands/activity_log.hpp"
#include "platform/base/fd_io.hpp"
#include "platform/base/json.hpp"
#include "platform/base/unicode.hpp"

namespace quarn::codex_config {
namespace {

constexpr int request_timeout_seconds = 20;

struct SyncMarker {
    std::optional<std::string> text{};
    std::optional<std::string> stamp{};
};

bool is_status(const http::Outcome& outcome, long status) {
    return !outcome && outcome.error().kind == http::FailureKind::status && outcome.error().status == status;
}

std::optional<std::string> string_member(const json::Map& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Missing, unreadable or not JSON: absent; each key on its own.
SyncMarker read_marker() {
    auto path = prefs_sync_marker_path();
    if (!path) return {};
    auto bytes = read_file_bytes(*path);
    if (!bytes || !*bytes) return {};
    auto parsed = json::parse(**bytes);
    if (!parsed) return {};
    return {string_member(*parsed, "agentsMd"), string_member(*parsed, "updatedAt")};
}

// Best effort: a marker that cannot be written only makes the next exchange upload again.
void write_marker(std::string_view text, std::string_view stamp) {
    auto path = prefs_sync_marker_path();
    if (!path) return;
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);
    json::Record marker = json::Record::object();
    marker["agentsMd"] = text;
    marker["updatedAt"] = stamp;
    int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)write_all(fd, json::dump(marker));
    ::close(fd);
}

// The user's text of AGENTS.md, trimmed; only a missing file or Codex home reads as empty.
Result<std::string> local_text() {
    auto path = agents_md_path();
    if (!path) return std::string();
    auto bytes = TRY(read_agents_md(*path));
    if (!bytes) return std::string();
    return std::string(unicode::trim(strip_agents_block(*bytes)));
}

// The reply body as JSON, or the read or parse error's text.
Result<json::Map> reply_json(const http::Outcome& outcome) {
    if (!outcome) return fail(outcome.error().message);
    return json::parse(outcome->body);
}

// A reply that arrived but whose body could not be read fails with the read error's text.
bool body_unreadable(const http::Outcome& outcome) {
    return !outcome && outcome.error().kind == http::FailureKind::body_unreadable && outcome.error().status < 400;
}

struct Fetched {
    json::Map reply{};
    std::string access_token{};
};

// GET, with one refresh after a 401. A 403 on either try answers the skip (as an error-free empty reply).
Result<std::optional<Fetched>> fetch_prefs(std::string_view admin_base, std::string access_token) {
    std::string url = account::admin_url(admin_base, prefs_path);
    auto outcome = account::bearer_get(url, access_token, request_timeout_seconds);
    if (is_status(outcome, 401)) {
        access_token = TRY(account::refresh_access_with_snapshot(std::nullopt, admin_base)).access_token;
        outcome = account::bearer_get(url, access_token, request_timeout_seconds);
    }
    if (is_status(outcome, 403)) return std::optional<Fetched>();
    if (!outcome && !body_unreadable(outcome))
        return fail("prefs GET 失败: " + account::client_error_text(url, outcome.error()));
    return std::optional<Fetched>(Fetched{TRY(reply_json(outcome)), std::move(access_token)});
}

http::Outcome put_prefs(const std::string& url, const std::string& access_token, const std::string& body) {
    http::Request request{.method = "PUT", .url = url, .bearer = access_token};
    http::set_json_body(request, body);
    request.timeout = std::chrono::seconds(request_timeout_seconds);
    return http::send(request);
}

// The GET reply's "prefs" (else an empty object) with its "agentsMd" replaced; keys sorted at every depth.
std::string upload_body(const json::Map& reply, std::string_view text) {
    json::Map prefs = json::Map::object();
    if (reply.is_object() && reply.contains("prefs") && reply["prefs"].is_object()) prefs = reply["prefs"];
    prefs["agentsMd"] = text;
    return json::dump(json::Map{{"prefs", std::move(prefs)}});
}

Result<std::string> upload(std::string_view admin_base, const Fetched& fetched, const std::string& text) {
    std::string url = account::admin_url(admin_base, prefs_path);
    std::string body = upload_body(fetched.reply, text);
    auto outcome = put_prefs(url, fetched.access_token, body);
    if (is_status(outcome, 403)) return std::string(prefs_skipped);
    if (is_status(outcome, 401)) {
        auto renewed = TRY(account::refresh_access(admin_base));
        outcome = put_prefs(url, renewed, body);
        if (!outcome && !body_unreadable(outcome))
            return fail("prefs PUT 失败: " + account::client_error_text(url, outcome.error()));
    } else if (!outcome && !body_unreadable(outcome)) {
        return fail("prefs PUT 失败: " + account::client_error_text(url, outcome.error()));
    }
    auto reply = TRY(reply_json(outcome));
    write_marker(text, string_member(reply, "updatedAt").value_or(""));
    return std::string(prefs_uploaded);
}

}  // namespace

bool stamp_after(std::string_view later, std::string_view earlier) {
    // char_traits<char> compares as unsigned char, so this is plain byte order.
    return later > earlier;
}

namespace {

// The text a sync is about to replace while both sides changed since the last exchange, kept beside
// AGENTS.md under a name that says where it came from; an earlier backup is never overwritten.
Result<std::filesystem::path> keep_backup(std::string_view side, std::string_view text) {
    auto path = agents_md_path();
    if (!path) return fail("无法解析 HOME");
    std::filesystem::path folder = path->parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(error.message());
    for (int n = 1; n <= 1000; ++n) {
        std::string name = "AGENTS." + std::string(side) + "-backup" + (n > 1 ? "-" + std::to_string(n) : "") + ".md";
        std::filesystem::path backup = folder / name;
        if (std::filesystem::exists(std::filesystem::symlink_status(backup, error))) continue;
        TRY(replace_file_keeping_mode(backup, std::string(text) + "\n", 0644));
        return backup;
    }
    return fail("AGENTS.md 备份过多");
}

Result<std::string> exchange(std::string_view admin_base, std::optional<std::filesystem::path>& backup) {
    auto stored = TRY(account::keychain_get(account::access_token_key));
    if (!stored || stored->empty()) return fail(std::string(prefs_not_signed_in));
    auto fetched = TRY(fetch_prefs(admin_base, std::move(*stored)));
    if (!fetched) return std::string(prefs_skipped);

    json::Map prefs = fetched->reply.is_object() ? fetched->reply.value("prefs", json::Map()) : json::Map();
    std::optional<std::string> cloud = string_member(prefs, "agentsMd");
    if (cloud) cloud = std::string(unicode::trim(*cloud));
    std::optional<std::string> cloud_stamp = string_member(fetched->reply, "updatedAt");
    std::string local = TRY(local_text());
    SyncMarker marker = read_marker();

    bool newer_cloud =
        cloud && cloud_stamp && marker.stamp && stamp_after(*cloud_stamp, *marker.stamp) && *cloud != local;
    // A device that never exchanged and holds no text of the user's takes the cloud's instead of
    // uploading nothing over it.
    bool first_on_empty_device = !marker.text && !marker.stamp && local.empty() && cloud && !cloud->empty();
    if (newer_cloud || first_on_empty_device) {
        bool local_changed = !marker.text || *marker.text != local;
        if (local_changed && !local.empty()) backup = TRY(keep_backup("local", local));
        TRY(set_agents_md_user_content(*cloud));
        std::string stamp = cloud_stamp.value_or("");
        write_marker(*cloud, stamp);
        return "已从云端同步 AGENTS.md（" + stamp + "）";
    }
    if (marker.text && *marker.text == local) return std::string(prefs_up_to_date);
    bool cloud_changed = cloud && !cloud->empty() && *cloud != local && (!marker.text || *marker.text != *cloud);
    if (cloud_changed) backup = TRY(keep_backup("cloud", *cloud));
    auto uploaded = upload(admin_base, *fetched, local);
    if (backup && (!uploaded || *uploaded != prefs_uploaded)) {
        // The cloud copy was not replaced after all.
        std::error_code ignored;
        std::filesystem::remove(*backup, ignored);
        backup.reset();
    }
    return uploaded;
}

}  // namespace

Result<std::string> sync_prefs_blocking(std::string_view admin_base) {
    std::optional<std::filesystem::path> backup;
    return exchange(admin_base, backup);
}

Result<std::string> sync_prefs_recorded(std::string_view admin_base) {
    std::optional<std::filesystem::path> backup;
    auto result = exchange(admin_base, backup);
    json::Map payload{{"source", "sync_prefs"}};
    std::string summary = result ? *result : std::string();
    if (backup) {
        payload["backup"] = backup->string();
        summary += "；被替换的文本已备份到 " + backup->filename().string();
    }
    if (result)
        shell::record_activity("config.sync", summary, "ok", std::move(payload));
    else
        shell::record_activity("config.sync", prefs_sync_failed_summary, "failed", std::move(payload), result.error());
    return result;
}

}  // namespace quarn::codex_config
