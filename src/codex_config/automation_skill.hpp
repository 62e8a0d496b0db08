// automation_skill.hpp — making Codex aware of the automation tool that ships next to the app: where the
// tool lies and the skill file that teaches Codex's agent to use it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::codex_config {

inline constexpr std::string_view automation_tool_name = "quarn-automation";

// The tool beside the running executable, or none when that path is unknown or nothing is there.
std::optional<std::filesystem::path> automation_cli_binary();

// The skill text with the tool's path in its examples.
std::string automation_skill_text(const std::filesystem::path& tool);

// Installs skills/automation/SKILL.md in `codex_home` for `tool` and removes the older skill folder.
// Never fails: a missing tool leaves the home untouched, a failed write leaves the previous file.
void write_automation_skill_for(const std::filesystem::path& codex_home, const std::filesystem::path& tool);

// write_automation_skill_for with automation_cli_binary; does nothing without the tool.
void write_automation_skill(const std::filesystem::path& codex_home);

}  // namespace quarn::codex_config
