#include "plugin_integrity/plugin_list.hpp"

#include <gmock/gmock.h>

#include "plugin_integrity/printers.hpp"
#include "support/stand_ins.hpp"

using namespace quarn;
using namespace quarn::plugin_integrity;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::string listed(std::string_view output) {
    std::string out;
    for (const auto& p : parse_plugin_list(output)) out += p.key() + (p.enabled ? "+" : "-") + ";";
    return out;
}

}  // namespace

TEST(PluginList, ReadsOneRecordPerLineThatHoldsAnId) {
    const std::string name128(128, 'n');
    struct Case {
        const char* name;
        std::string output, expected;
    };
    const Case cases[] = {
        {"enabled", "docs@quarn-curated (installed, enabled)\n", "docs@quarn-curated+;"},
        {"other status word", "docs@quarn-curated (installed, disabled)\n", "docs@quarn-curated-;"},
        {"ends right after the marketplace", "docs@quarn-curated\n", ""},
        {"ends right after the marketplace, no final line feed", "docs@quarn-curated", ""},
        {"status found anywhere on the line", "  docs @mk installed, enabled\n", "docs@mk+;"},
        {"CRLF", "docs@mk installed, enabled\r\nx@y z\r\n", "docs@mk+;x@y-;"},
        {"tab ends the marketplace", "docs@mk\tinstalled, enabled\n", "docs@mk+;"},
        {"no-break space ends the marketplace", "docs@mk\u00a0x\n", "docs@mk-;"},
        {"no at sign", "Installed plugins:\n", ""},
        {"nothing after the at sign", "docs@\n", ""},
        {"blank right after the at sign", "docs@ mk x\n", ""},
        {"space inside the name", "my docs@mk x\n", ""},
        {"character outside the rule", "docs!@mk x\nd\u00f6cs@mk x\n", ""},
        {"name of 129 bytes", name128 + "n@mk x\n", ""},
        {"name of 128 bytes", name128 + "@mk x\n", name128 + "@mk-;"},
        {"marketplace cut at its first blank, the rest ignored", "a@b@c d\n", ""},
        {"sorted by key in byte order", "b@m x\nB@m x\na@z x\na@m x\n", "B@m-;a@m-;a@z-;b@m-;"},
        {"two lines of one plugin both stay, next to each other",
         "a@m installed, enabled\nb@m x\na@m disabled\n", "a@m+;a@m-;b@m-;"},
        {"empty output", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed(c.output), c.expected);
    }
}

TEST(PluginList, RunsTheListingAndReportsItsFailures) {
    testkit::StandIns tools;
    tools.add("codex", "echo 'docs@quarn-curated (installed, enabled)'; echo 'Marketplace: x'");
    auto cli = tools.dir() / "codex";
    auto plugins = read_plugin_list(cli);
    ASSERT_TRUE(plugins) << plugins.error();
    EXPECT_THAT(*plugins, ElementsAre(PluginState{"docs", "quarn-curated", true}));
    EXPECT_THAT(tools.calls("codex"), ElementsAre(ElementsAre("plugin", "list")));

    tools.add("codex", "printf '  no such command\\n' >&2; echo 'docs@m x'; exit 2");
    auto failed = read_plugin_list(cli);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "codex plugin list 失败: no such command");

    auto missing = read_plugin_list(tools.dir() / "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "codex plugin list 启动失败: No such file or directory");
}
