#include "plugin_integrity/plugin_cache.hpp"

#include <gmock/gmock.h>

#include "plugin_integrity/printers.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using namespace quarn::plugin_integrity;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

fs::path nested(fs::path folder, int levels) {
    for (int i = 0; i < levels; ++i) folder /= "d" + std::to_string(i);
    return folder;
}

}  // namespace

TEST(PluginCache, FindsASkillFileUpToFiveLevelsBelowThePluginFolder) {
    testkit::TempDir dir;
    struct Case {
        const char* name;
        int levels;
        bool folder_named_skill;
        bool found;
    };
    const Case cases[] = {
        {"in the plugin folder itself", 0, false, true},
        {"five levels below", 5, false, true},
        {"six levels below", 6, false, false},
        {"a folder named SKILL.md", 2, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path plugin = dir.path() / std::to_string(n++);
        fs::path holder = nested(plugin, c.levels);
        fs::create_directories(holder);
        if (c.folder_named_skill)
            fs::create_directories(holder / "SKILL.md");
        else
            testkit::write_file(holder / "SKILL.md", "# skill\n");
        EXPECT_EQ(tree_contains_skill(plugin, 0), c.found);
    }
    EXPECT_FALSE(tree_contains_skill(dir.path() / "absent", 0));
    testkit::write_file(dir.path() / "plain" / "skill.md", "lower case is another name\n");
    EXPECT_FALSE(tree_contains_skill(dir.path() / "plain", 0));
}

TEST(PluginCache, ListsPluginFoldersByMarketplaceAndSkipsWhatIsNoPlugin) {
    testkit::TempHome home;
    EXPECT_THAT(scan_plugin_cache(home.codex_home()), IsEmpty());

    fs::path cache = home.codex_home() / "plugins" / "cache";
    testkit::write_file(cache / "quarn-curated" / "docs" / "skills" / "a" / "SKILL.md", "x");
    fs::create_directories(cache / "quarn-curated" / "empty");
    fs::create_directories(cache / "quarn-curated" / "bad name");
    testkit::write_file(cache / "quarn-curated" / "file-not-folder", "x");
    fs::create_directories(cache / "other.mk" / "a_b");
    fs::create_directories(cache / "bad!market" / "docs");
    testkit::write_file(cache / "stray-file", "x");
    // A folder reached through a link counts, as a marketplace and as a plugin.
    testkit::write_file(home.root() / "elsewhere" / "linked" / "SKILL.md", "x");
    fs::create_directory_symlink(home.root() / "elsewhere", cache / "linked-mk");
    fs::create_directory_symlink(home.root() / "elsewhere" / "linked", cache / "other.mk" / "via-link");

    EXPECT_THAT(scan_plugin_cache(home.codex_home()),
                ElementsAre(PluginState{"a_b", "other.mk", false}, PluginState{"docs", "quarn-curated", true},
                            PluginState{"empty", "quarn-curated", false}, PluginState{"linked", "linked-mk", true},
                            PluginState{"via-link", "other.mk", true}));
}
