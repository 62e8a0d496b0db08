#include "shared/codex_home.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "automation/store_paths.hpp"
#include "automation/time_display.hpp"

namespace quarn::automation {

const std::string_view restartNote = "\n注意：Codex 只在启动时加载定时任务，请重启 Codex 使本次改动生效。";

std::string codexHome() {
    // getenv, not env::text: the value is used byte for byte, whatever it holds.
    const char* configured = std::getenv("CODEX_HOME");
    if (configured != nullptr && *configured != '\0') return configured;
    const char* home = std::getenv("HOME");
    return join_path({home != nullptr ? home : "", ".codex"});
}

ZonedTime local_now() {
    return ZonedTime{.instant = Instant::now(), .zone = TimeZone::local()};
}

std::string created_text(const Automation& created, const TimeZone& zone) {
    return fmt::format("已创建定时任务「{}」(id={})，首次触发 {}（本地时间）。{}", created.Name, created.ID,
                       display_time(created.NextRunAtMs, zone), restartNote);
}

std::string updated_text(const Automation& updated) {
    return fmt::format("已更新定时任务「{}」(id={})。{}", updated.Name, updated.ID, restartNote);
}

std::string deleted_text(std::string_view id) {
    return fmt::format("已删除定时任务 id={}。{}", id, restartNote);
}

std::string not_found_text(std::string_view id) {
    return fmt::format("未找到 id={} 的定时任务（可能已删除）。", id);
}

std::string list_text(const std::vector<Summary>& entries, const TimeZone& zone) {
    if (entries.empty()) return "当前没有定时任务。";
    std::string text = fmt::format("共 {} 个定时任务：\n", entries.size());
    for (const Summary& entry : entries) {
        text += fmt::format("- [{}] {} (id={}) rrule={} 下次={}\n", entry.Status, entry.Name, entry.ID, entry.RRule,
                            next_run_text(entry.NextRunAtMs, zone));
    }
    return text;
}

}  // namespace quarn::automation
