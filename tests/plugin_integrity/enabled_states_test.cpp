#include "plugin_integrity/enabled_states.hpp"

#include <gmock/gmock.h>

using namespace quarn::plugin_integrity;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

TEST(PluginEnabledStates, ReadsTheBooleanSwitchOfEachPluginTable) {
    const std::string text =
        "model = \"x\"\n"
        "[plugins.\"docs@quarn-curated\"]\nenabled = false\n"
        "[plugins.\"notes@mk\"]\nenabled = true\nversion = 2\n"
        "[plugins.\"text@mk\"]\nenabled = \"false\"\n"
        "[plugins.\"number@mk\"]\nenabled = 0\n"
        "[plugins.\"none@mk\"]\nversion = 1\n"
        "[plugins.bare-key]\nenabled = true\n"
        "[plugins]\nflat = true\n";
    EXPECT_THAT(plugin_enabled_states(text),
                ElementsAre(Pair("bare-key", true), Pair("docs@quarn-curated", false), Pair("notes@mk", true)));
}

TEST(PluginEnabledStates, NothingWithoutAPluginsTableOrValidToml) {
    const char* texts[] = {
        "",
        "model = \"x\"\n",
        "plugins = 3\n",
        "[plugins.\"docs@mk\"]\nenabled = true\n[plugins.\"docs@mk\"]\nenabled = false\n",
        "[plugins.\"docs@mk\"\nenabled = true\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THAT(plugin_enabled_states(text), IsEmpty());
    }
}
