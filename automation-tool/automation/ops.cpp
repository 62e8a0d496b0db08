/*
 * Applies the rules for creating and updating an automation before the record is stored. Create
 * fills in defaults and lets New build the record; Update loads the stored one through Get and
 * merges the given fields into it. Both end in Persist and return the record only when that
 * succeeds.
 */
#include "automation/ops.hpp"

#include "automation/files.hpp"
#include "automation/list.hpp"
#include "automation/rrule.hpp"
#include "automation/store_lock.hpp"
#include "automation/store_paths.hpp"
#include "platform/base/quote.hpp"

namespace quarn::automation {

const std::string_view project_required_error =
    "create: project automation 必须指定 --project-id（或至少一个 --cwd 用于推导）。缺省会写入 project_id=NULL "
    "的任务，Codex 重启后 Scheduled "
    "不显示且永不触发。请传当前项目的绝对路径；若当前会话没有项目，请先让用户选择一个项目"
    "再创建";

std::string genID() {
    return "quarn-" + files::random_hex(8);
}

Result<Automation> Create(std::string_view codexHome, Input in, const ZonedTime& now) {
    std::string id = in.ID.empty() ? genID() : in.ID;
    TRY(check_id(id));
    if (in.TargetType.empty()) in.TargetType = "project";
    // Only the "project" type needs a project id; other types pass through without one.
    if (in.TargetType == "project" && in.ProjectID.empty()) {
        // An empty first folder would store the project-less task this refusal is about.
        if (in.Cwds.empty() || in.Cwds.front().empty()) return fail(std::string(project_required_error));
        // Copied, not moved, because the whole folder list is still handed to New below.
        in.ProjectID = in.Cwds.front();
    }
    auto record = TRY(New(id, in.Name, in.Prompt, in.RRule, in.Model, in.ReasoningEffort, in.TargetType, in.ProjectID,
                          std::move(in.Cwds), now));
    TRY(record.Persist(codexHome));
    return record;
}

Result<Automation> Update(std::string_view codexHome, std::string_view id, Input in, const ZonedTime& now) {
    if (id.empty()) return fail("id is required for update");
    TRY(check_id(id));
    // Held from the read to the end of Persist. Get calls lock_store again underneath, so the lock
    // has to allow nesting within one thread.
    auto held = lock_store();
    auto stored = TRY(Get(codexHome, id));
    if (!stored) return fail("automation " + quote(id) + " not found");
    Automation record = std::move(*stored);

    // An empty text keeps the stored value, so Update cannot clear a field. The status has no
    // input field and stays as stored.
    auto take = [](std::string& field, std::string& given) {
        if (!given.empty()) field = std::move(given);
    };
    take(record.Name, in.Name);
    take(record.Prompt, in.Prompt);
    take(record.Model, in.Model);
    take(record.ReasoningEffort, in.ReasoningEffort);
    take(record.TargetType, in.TargetType);
    take(record.ProjectID, in.ProjectID);
    if (!in.Cwds.empty()) record.Cwds = std::move(in.Cwds);

    // Sending the stored rule again keeps the stored next run, so editing just the prompt does not
    // move the schedule.
    if (!in.RRule.empty() && in.RRule != record.RRule) {
        auto next = NextRunAt(in.RRule, now);
        if (!next) return fail("compute next_run_at: " + next.error());
        record.RRule = std::move(in.RRule);
        record.NextRunAtMs = *next;
    }
    record.UpdatedAtMs = now.instant.unix_ms();
    TRY(record.Persist(codexHome));
    return record;
}

}  // namespace quarn::automation
