/*
 * Gathers Codex's listing, cache and loaded skills, has them compared with the catalog and writes
 * the outcome as an activity record. read_back collects the sources and stops at the first
 * failure; audit_curated_catalog then records a failed read, a verified inventory or the stale
 * plugins.
 */
#include "plugin_integrity/readback_audit.hpp"

#include <filesystem>
#include <system_error>

#include "codex_control/codex_status.hpp"
#include "commands/activity_log.hpp"
#include "platform/base/json.hpp"
#include "platform/paths.hpp"
#include "plugin_integrity/plugin_cache.hpp"
#include "plugin_integrity/plugin_list.hpp"
#include "plugin_integrity/readback.hpp"

namespace quarn::plugin_integrity {
namespace {

constexpr std::string_view readback_type = "catalog.plugin.readback";

// The three sources, read in order; a failure keeps only its short text.
Result<PluginReadback> read_back(const std::set<std::string>& catalog, const RuntimeWaits& waits) {
    auto home = shell::codex_home();
    if (!home) return fail("无法解析 CODEX_HOME");
    auto cli = codex_control::codex_cli_path();
    if (!cli) return fail("未找到 Codex 可执行文件");
    auto listing = read_plugin_list(*cli);
    // The detailed error, such as a timeout, is replaced by this fixed text, which is what the
    // activity record shows. The app-server is not asked once the listing has failed.
    if (!listing) return fail("plugin_list_failed");
    auto cache = scan_plugin_cache(*home);
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    // The current folder can be unreadable, for instance after it was deleted; the Codex home then
    // takes its place.
    if (ec) cwd = *home;
    auto skills = read_runtime_skills(*cli, *home, cwd, waits);
    if (!skills) return fail("runtime_skills_failed");
    return evaluate_curated_readback(catalog, *listing, cache, *skills);
}

}  // namespace

void audit_curated_catalog(const std::set<std::string>& catalog, RuntimeWaits waits) {
    // These two fields are known before anything is read, so the record of a failed read carries
    // them too.
    json::Map payload{{"manifest_count", catalog.size()}, {"marketplace", curated_marketplace}};
    auto readback = read_back(catalog, waits);
    if (!readback) {
        shell::record_activity(readback_type, "Quarn curated plugin read-back failed", "failed", std::move(payload),
                               readback.error());
        return;
    }
    payload["cache_count"] = readback->cache_count;
    payload["plugin_list_count"] = readback->plugin_list_count;
    payload["runtime_skill_count"] = readback->runtime_skill_count;
    if (readback->stale.empty()) {
        shell::record_activity(readback_type, "Quarn curated plugin inventory verified", "ok", std::move(payload));
        return;
    }
    // Starting from an explicit array makes each push_back append one object with a plugin and its
    // reason.
    json::Map rows = json::Map::array();
    for (const auto& row : readback->stale) rows.push_back({{"plugin", row.plugin}, {"reason", row.reason}});
    payload["stale"] = std::move(rows);
    shell::record_activity("catalog_active_plugin_stale", "Active Quarn curated plugin is stale", "failed",
                           std::move(payload));
}

}  // namespace quarn::plugin_integrity
