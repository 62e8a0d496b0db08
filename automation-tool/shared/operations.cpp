#include "shared/operations.hpp"

#include <fmt/format.h>

#include <iterator>
#include <utility>

#include "automation/list.hpp"
#include "automation/ops.hpp"
#include "automation/time_display.hpp"
#include "shared/codex_home.hpp"

namespace quarn::automation {
namespace {

// Codex loads automations only at its start: every successful change ends with this line.
constexpr std::string_view restartNote = "\n注意：Codex 只在启动时加载定时任务，请重启 Codex 使本次改动生效。";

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

// One line per entry: "- [STATUS] NAME (id=ID) rrule=RULE 下次=NEXT RUN\n", appended straight from the
// database's rows, as a long listing is the tool's largest answer.
void append_entry(std::string& text, const SummaryView& entry, TimeDisplay& clock) {
    text += "- [";
    text += entry.Status;
    text += "] ";
    text += entry.Name;
    text += " (id=";
    text += entry.ID;
    text += ") rrule=";
    text += entry.RRule;
    text += " 下次=";
    clock.append_next_run(text, entry.NextRunAtMs);
    text += '\n';
}

OperationResult failure(std::string_view operation, std::string_view cause) {
    return {.text = fmt::format("{} failed: {}", operation, cause), .failed = true};
}

}  // namespace

OperationResult run_create(Input in) {
    std::string home = codexHome();
    ZonedTime now = local_now();
    auto created = Create(home, std::move(in), now);
    if (!created) return failure("create", created.error());
    return {.text = created_text(*created, now.zone)};
}

OperationResult run_update(Input in) {
    std::string home = codexHome();
    ZonedTime now = local_now();
    std::string id = in.ID;
    auto updated = Update(home, id, std::move(in), now);
    if (!updated) return failure("update", updated.error());
    return {.text = updated_text(*updated)};
}

OperationResult run_delete(std::string_view id) {
    Deletion deletion = Delete(codexHome(), id);
    if (deletion.error) return failure("delete", *deletion.error);
    return {.text = deletion.deleted ? deleted_text(id) : not_found_text(id)};
}

OperationResult run_list() {
    std::string lines;
    lines.reserve(64 * 1024);
    std::size_t count = 0;
    TimeDisplay clock(TimeZone::local());
    auto scanned = ScanSummaries(codexHome(), [&](const SummaryView& entry) {
        ++count;
        append_entry(lines, entry, clock);
    });
    if (!scanned) return failure("list", scanned.error());
    if (count == 0) return {.text = "当前没有定时任务。"};
    std::string text;
    text.reserve(lines.size() + 64);
    fmt::format_to(std::back_inserter(text), "共 {} 个定时任务：\n", count);
    text += lines;
    return {.text = std::move(text)};
}

}  // namespace quarn::automation
