/*
 * Checks the text of the automation skill and how it is installed in a Codex home.
 * automation_skill_text builds the SKILL.md text around the tool's path, and
 * write_automation_skill_for puts that text in place, so the install tests compare the file with
 * the function's own result. write_automation_skill is given no tool path and leaves the home
 * alone when automation_cli_binary finds no tool.
 */
#include "codex_config/automation_skill.hpp"

#include <gmock/gmock.h>

#include "support/temp_home.hpp"

using namespace quarn;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Counts matches that do not overlap. The search moves on by the length of part, so part must not
// be empty.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace

TEST(AutomationSkill, ToolPathStandsInTheCodeSpanAndQuotedInEveryExample) {
    // The space in the path is the point: a shell would split it in two wherever an example left
    // out the quotes.
    const fs::path tool = "/opt/Quarn App/bin/quarn-automation";
    const std::string text = codex_config::automation_skill_text(tool);
    EXPECT_TRUE(text.starts_with("---\nname: automation\ndescription: ")) << text;
    EXPECT_THAT(text, HasSubstr("\n---\n\n# Automation (定时任务 / cron / Scheduled tasks)\n"));
    EXPECT_EQ(count_of(text, "`" + tool.string() + "`"), 1u);
    for (const char* command : {" create --name ", " list\n", " update --id ", " delete --id "})
        EXPECT_EQ(count_of(text, "\"" + tool.string() + "\"" + command), 1u) << command;
    // One code span and four quoted examples make five, so no further mention without quotes can
    // hide elsewhere in the text.
    EXPECT_EQ(count_of(text, tool.string()), 5u);
}

TEST(AutomationSkill, InstallsTheFileAndRemovesTheOlderFolder) {
    testkit::TempHome home;
    // The tool itself is not created: writing the skill for a given path does not depend on the
    // file being there.
    const fs::path tool = home.root() / "app dir" / "quarn-automation";
    testkit::write_file(home.codex_home() / "skills/quarn-automation/SKILL.md", "old");
    testkit::write_file(home.codex_home() / "skills/automation/SKILL.md", "previous");
    codex_config::write_automation_skill_for(home.codex_home(), tool);
    EXPECT_FALSE(fs::exists(home.codex_home() / "skills/quarn-automation"));
    EXPECT_EQ(testkit::read_file(home.codex_home() / "skills/automation/SKILL.md"),
              codex_config::automation_skill_text(tool));
    EXPECT_FALSE(fs::exists(home.codex_home() / "skills/automation/SKILL.md.quarn-tmp"));
}

TEST(AutomationSkill, WithoutTheToolBesideTheExecutableNothingIsTouched) {
    // The test binary has no quarn-automation next to it.
    testkit::TempHome home;
    testkit::write_file(home.codex_home() / "skills/quarn-automation/SKILL.md", "old");
    // This must hold for the test to mean anything; with a tool found, the call below would
    // install the skill.
    EXPECT_FALSE(codex_config::automation_cli_binary());
    codex_config::write_automation_skill(home.codex_home());
    EXPECT_TRUE(fs::exists(home.codex_home() / "skills/quarn-automation/SKILL.md"));
    EXPECT_FALSE(fs::exists(home.codex_home() / "skills/automation"));
}

TEST(AutomationSkill, AFolderThatCannotBeMadeLeavesThePreviousFile) {
    testkit::TempHome home;
    // A regular file named skills makes it impossible to create skills/automation below it. The
    // call must come back without throwing and leave that file alone.
    testkit::write_file(home.codex_home() / "skills", "a file where the folder belongs");
    codex_config::write_automation_skill_for(home.codex_home(), "/x/quarn-automation");
    EXPECT_EQ(testkit::read_file(home.codex_home() / "skills"), "a file where the folder belongs");
}

// A link planted at a temporary name beside the skill leaves its target as it was.
TEST(AutomationSkill, APlantedLinkBesideTheFileIsNotWrittenThrough) {
    testkit::TempHome home;
    const fs::path tool = home.root() / "quarn-automation";
    const fs::path target = home.root() / "elsewhere";
    testkit::write_file(target, "theirs");
    fs::create_directories(home.codex_home() / "skills/automation");
    // A plain open of this name for writing would follow the link and overwrite elsewhere.
    fs::create_symlink(target, home.codex_home() / "skills/automation/SKILL.md.quarn-tmp");
    codex_config::write_automation_skill_for(home.codex_home(), tool);
    EXPECT_EQ(testkit::read_file(target), "theirs");
    EXPECT_EQ(testkit::read_file(home.codex_home() / "skills/automation/SKILL.md"),
              codex_config::automation_skill_text(tool));
    // The content check above reads through links, so it would also pass if the link itself had
    // been renamed into place.
    EXPECT_FALSE(fs::is_symlink(home.codex_home() / "skills/automation/SKILL.md"));
}
