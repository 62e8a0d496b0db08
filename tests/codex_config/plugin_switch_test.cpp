#include "codex_config/plugin_switch.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "codex_config/disabled_plugins.hpp"
#include "commands/activity_log.hpp"
#include "platform/base/json.hpp"
#include "support/poison.hpp"
#include "support/temp_home.hpp"
#include "voice/start_admission.hpp"

using namespace quarn;
using namespace quarn::codex_config;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

TEST(PluginSwitch, ReplacesTheFirstEnabledLineOfThePluginsTable) {
    struct Case {
        const char* name;
        std::string before;
        bool enabled;
        std::string after;
    };
    const Case cases[] = {
        {"the line with a comment loses the comment",
         "[plugins.\"docs@mk\"]\n  enabled = true # on\n", false, "[plugins.\"docs@mk\"]\nenabled = false"},
        {"a longer key with the same seven letters that comes first is the one replaced",
         "[plugins.\"docs@mk\"]\nenabled_by = \"admin\"\nenabled = false\n", true,
         "[plugins.\"docs@mk\"]\nenabled = true\nenabled = false"},
        {"header found with blanks around it", "  [plugins.\"docs@mk\"]  \nenabled=false\n", true,
         "  [plugins.\"docs@mk\"]  \nenabled = true"},
        {"only the first table of the plugin",
         "[plugins.\"docs@mk\"]\nenabled = true\n[plugins.\"docs@mk\"]\nenabled = true\n", false,
         "[plugins.\"docs@mk\"]\nenabled = false\n[plugins.\"docs@mk\"]\nenabled = true"},
        {"a nested header ends the search",
         "[plugins.\"docs@mk\"]\nversion = 1\n[plugins.\"docs@mk\".extra]\nenabled = true\n", false,
         "[plugins.\"docs@mk\"]\nversion = 1\n[plugins.\"docs@mk\".extra]\nenabled = true"},
        {"another plugin's table is left alone",
         "[plugins.\"docs@other\"]\nenabled = true\n", false, "[plugins.\"docs@other\"]\nenabled = true"},
        {"a table without the line gets none", "[plugins.\"docs@mk\"]\n\n[x]\n", false,
         "[plugins.\"docs@mk\"]\n\n[x]"},
        {"no table: carriage returns before line feeds and the final line feed go, the rest stays",
         "a = 1\r\n# note \r\r\n\r\n[t]\r\nb = \"x\"\r\n", false, "a = 1\n# note \r\n\n[t]\nb = \"x\""},
        {"a last line without line feed keeps its carriage return", "a = 1\r", true, "a = 1\r"},
        {"empty text", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set_plugin_enabled_line(c.before, "docs@mk", c.enabled), c.after);
    }
}

TEST(DisabledPlugins, SwitchingKeepsOneEntryPerIdInOrder) {
    std::vector<std::string> list = {"a@m", "b@m", "a@m", "c@m"};
    EXPECT_THAT(switch_disabled_list(list, "a@m", true), ElementsAre("b@m", "c@m"));
    EXPECT_THAT(switch_disabled_list(list, "b@m", false), ElementsAre("a@m", "b@m", "a@m", "c@m"));
    EXPECT_THAT(switch_disabled_list(list, "d@m", false), ElementsAre("a@m", "b@m", "a@m", "c@m", "d@m"));
    EXPECT_THAT(switch_disabled_list({}, "x@m", true), IsEmpty());
    EXPECT_EQ(disabled_plugins_text({}), "[]");
    EXPECT_EQ(disabled_plugins_text({"a@m", "b\"@m"}), "[\n  \"a@m\",\n  \"b\\\"@m\"\n]");
}

TEST(DisabledPlugins, AFileThatIsNoArrayOfStringsReadsAsEmpty) {
    testkit::TempHome home;
    EXPECT_THAT(read_disabled_plugins(), IsEmpty());
    const char* contents[] = {"{\"a@m\": true}", "[1, 2]", "[\"a@m\", 2]", "[\"a@m\"", "", "\"a@m\""};
    for (const char* text : contents) {
        SCOPED_TRACE(text);
        testkit::write_file(home.codex_home() / disabled_plugins_file, text);
        EXPECT_THAT(read_disabled_plugins(), IsEmpty());
    }
    testkit::write_file(home.codex_home() / disabled_plugins_file, "[\"b@m\", \"a@m\"]");
    EXPECT_THAT(read_disabled_plugins(), ElementsAre("b@m", "a@m"));
}

namespace {

struct SwitchWorld {
    testkit::TempHome home;
    fs::path config = home.codex_home() / "config.toml";
    fs::path list = home.codex_home() / disabled_plugins_file;
    std::vector<std::string> activity() const { return testkit::read_lines(home.codex_home() / "quarn-activity.jsonl"); }
};

std::vector<std::string> file_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(SetPluginEnabled, StoresTheSwitchRewritesTheTableAndRecordsIt) {
    SwitchWorld world;
    testkit::write_file(world.config, "model = \"x\"\r\n[plugins.\"docs@mk\"]\r\nenabled = true\r\n");
    ::chmod(world.config.c_str(), 0640);

    ASSERT_TRUE(set_plugin_enabled("docs@mk", false));
    ASSERT_TRUE(set_plugin_enabled("docs@mk", false));
    EXPECT_EQ(testkit::read_file(world.list), "[\n  \"docs@mk\"\n]");
    EXPECT_EQ(testkit::read_file(world.config), "model = \"x\"\n[plugins.\"docs@mk\"]\nenabled = false");
    EXPECT_EQ(mode_of(world.config), 0640u);

    ASSERT_TRUE(set_plugin_enabled("docs@mk", true));
    EXPECT_EQ(testkit::read_file(world.list), "[]");
    EXPECT_EQ(testkit::read_file(world.config), "model = \"x\"\n[plugins.\"docs@mk\"]\nenabled = true");
    // No temporary sibling is left behind.
    EXPECT_THAT(file_names(world.home.codex_home()),
                ::testing::UnorderedElementsAre("config.toml", disabled_plugins_file, "quarn-activity.jsonl"));

    auto lines = world.activity();
    ASSERT_EQ(lines.size(), 3u);
    auto last = json::parse(lines[2]).value();
    EXPECT_EQ(last["type"], "plugin.enable");
    EXPECT_EQ(last["summary"], "启用插件 · docs@mk");
    EXPECT_EQ(last["status"], "ok");
    EXPECT_EQ(last["payload"]["enabled"], true);
    EXPECT_EQ(last["payload"]["plugin"], "docs@mk");
    EXPECT_EQ(last["payload"]["source"], "local");
    EXPECT_FALSE(last.contains("error"));
    EXPECT_EQ(json::parse(lines[0]).value()["summary"], "禁用插件 · docs@mk");
}

TEST(SetPluginEnabled, AMissingConfigIsSkippedAndAFailedListStopsEverything) {
    SwitchWorld world;
    ASSERT_TRUE(set_plugin_enabled("docs@mk", false));
    EXPECT_FALSE(fs::exists(world.config));
    EXPECT_EQ(world.activity().size(), 1u);

    // The list's place is taken by a folder: its write fails, config.toml and the log stay as they are.
    fs::remove(world.list);
    fs::create_directories(world.list);
    testkit::write_file(world.config, "[plugins.\"docs@mk\"]\r\nenabled = false\r\n");
    auto failed = set_plugin_enabled("docs@mk", true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Is a directory");
    EXPECT_EQ(testkit::read_file(world.config), "[plugins.\"docs@mk\"]\r\nenabled = false\r\n");
    EXPECT_EQ(world.activity().size(), 1u);
}

TEST(SetPluginEnabled, WithoutACodexHomeFailsAndRecordsNothing) {
    testkit::TempHome home;
    home.env().unset("CODEX_HOME");
    home.env().unset("HOME");
    home.env().unset("USERPROFILE");
    auto failed = set_plugin_enabled("docs@mk", false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "无法解析 HOME");
    EXPECT_FALSE(fs::exists(home.codex_home() / "quarn-activity.jsonl"));
}

// The config.toml edit is made only under the configuration writers' admission lock; when that lock is
// broken the file stays as it is, while the switch itself is kept.
TEST(SetPluginEnabled, EditsConfigOnlyUnderTheStartAdmission) {
    SwitchWorld world;
    const std::string text = "[plugins.\"docs@mk\"]\r\nenabled = true\r\n";
    testkit::write_file(world.config, text);
    testkit::poison(voice::START_ADMISSION);
    ASSERT_TRUE(set_plugin_enabled("docs@mk", false));
    EXPECT_EQ(testkit::read_file(world.config), text);
    EXPECT_EQ(testkit::read_file(world.list), "[\n  \"docs@mk\"\n]");
    EXPECT_EQ(world.activity().size(), 1u);
}
