#include "codex_config/automation_skill.hpp"

#include <system_error>

#include "codex_config/file_replace.hpp"
#include "platform/base/fd_io.hpp"
#include "shell/autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace quarn::codex_config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view skill_head = R"(---
name: automation
description: Create, update, delete or list Codex scheduled tasks (automations). Use this skill whenever the user asks to schedule anything recurring or timed — keywords 定时任务, 计划任务, 定时提醒, 每天/每周/每小时, cron, crontab, schedule, scheduled task, recurring task, timer, reminder; e.g. "每天早上9点提醒我喝水", "帮我建一个定时任务", "schedule a daily report at 9am", "remind me every Monday", "list my scheduled tasks".
metadata:
  short-description: Manage Codex scheduled tasks (定时任务 / cron / schedule)
---

# Automation (定时任务 / cron / Scheduled tasks)

Prefer the MCP tools of the server `quarn-automation`: `create_automation`, `update_automation`, `delete_automation` and `list_automations`. Use the command line below only when those tools are not available.

Codex loads automations when it starts: after any change, tell the user to restart Codex.

## CLI fallback

)";

constexpr std::string_view skill_permissions = R"(
## Fixing a broken task = delete + recreate

Never edit the automation storage by hand. Find the task's id with `list`, delete it, then create it again with the right options.

## Permissions — if you get `readonly database`

The tool writes outside the workspace, to `~/.codex/sqlite/codex-dev.db` and `~/.codex/automations/`. Under a restricted sandbox that write fails with `readonly database`. Ask the user to grant write access — most simply by switching on Full Access (the app's account menu → Preferences, or Codex's own permission setting) and starting a new session or turn. A one-time approval does not survive a reload.
)";

std::string skill_text(std::string_view tool) {
    std::string quoted = "\"" + std::string(tool) + "\"";
    std::string text(skill_head);
    text += "Tool: `" + std::string(tool) + "`\n\n";
    text += "## Create a scheduled task\n\n```sh\n";
    text +=
        quoted +
        " create --name \"Drink water\" --prompt \"Remind me to drink water\" "
        "--rrule \"FREQ=DAILY;BYHOUR=9;BYMINUTE=0\" --project-id /home/me/projects/demo --cwd /home/me/projects/demo\n";
    text += "```\n\n";
    text +=
        "- `--project-id` and `--cwd` are required for create and must both be the current session's project folder. "
        "When there is none, ask the user instead of guessing: Codex only loads automations bound to a project.\n"
        "- `--rrule` is an iCalendar rule in local time: FREQ=DAILY, WEEKLY, HOURLY or MINUTELY with BYHOUR, BYMINUTE, "
        "BYDAY (weekly) and INTERVAL, e.g. `FREQ=WEEKLY;BYDAY=MO,WE,FR;BYHOUR=18;BYMINUTE=30` or "
        "`FREQ=HOURLY;INTERVAL=2`.\n"
        "- Optional: `--model <slug>`, `--reasoning-effort low|medium|high`, and `--cwd <dir>` repeated for more "
        "folders.\n";
    text += "\n## List / update / delete\n\n```sh\n";
    text += quoted + " list\n";
    text += quoted + " update --id <id> --rrule \"FREQ=DAILY;BYHOUR=10;BYMINUTE=0\"\n";
    text += quoted + " delete --id <id>\n";
    text += "```\n\nRemind the user to restart Codex after any change.\n";
    text += skill_permissions;
    return text;
}

}  // namespace

std::optional<fs::path> automation_cli_binary() {
    auto executable = shell::current_executable();
    if (!executable || !executable->has_parent_path()) return std::nullopt;
    fs::path tool = executable->parent_path() / automation_tool_name;
    std::error_code error;
    // Any metadata error counts as absent.
    if (!fs::exists(fs::status(tool, error)) || error) return std::nullopt;
    return tool;
}

std::string automation_skill_text(const fs::path& tool) {
    return skill_text(tool.string());
}

void write_automation_skill_for(const fs::path& codex_home, const fs::path& tool) {
    std::error_code error;
    fs::path skills = codex_home / "skills";
    fs::remove_all(skills / automation_tool_name, error);
    fs::path folder = skills / "automation";
    fs::create_directories(folder, error);
    if (error) return;
    // A fresh sibling of a random name, never a link planted at a known one.
    (void)replace_file_keeping_mode(folder / "SKILL.md", automation_skill_text(tool), 0644);
}

void write_automation_skill(const fs::path& codex_home) {
    if (auto tool = automation_cli_binary()) write_automation_skill_for(codex_home, *tool);
}

}  // namespace quarn::codex_config
