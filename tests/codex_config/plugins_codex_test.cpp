// The pinned Codex CLI reads what the MCP commands, the skill file and the curated snapshot leave in
// its home, in a network namespace of its own.
#include <gmock/gmock.h>

#include "codex_config/automation_skill.hpp"
#include "codex_config/curated_snapshot.hpp"
#include "codex_config/mcp_servers.hpp"
#include "codex_config/toml_str.hpp"
#include "support/codex_cli.hpp"
#include "support/temp_home.hpp"

using namespace quarn;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pair;

namespace {

namespace fs = std::filesystem;

json::Map codex_json(const testkit::TempHome& home, std::vector<std::string> args) {
    auto out = testkit::run_codex(home, std::move(args), home.root());
    EXPECT_TRUE(out) << (out ? "" : out.error());
    if (!out) return {};
    EXPECT_TRUE(out->success()) << out->err;
    auto parsed = json::parse(out->out);
    EXPECT_TRUE(parsed) << out->out;
    return parsed ? *parsed : json::Map();
}

struct Listed {
    std::string name;
    std::string command;
    std::vector<std::string> args;
    bool operator==(const Listed&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Listed& listed) {
        out << listed.name << " " << listed.command << " [";
        for (const auto& arg : listed.args) out << arg << "|";
        return out << "]";
    }
};

}  // namespace

TEST(PluginsCodex, McpListShowsWhatTheCommandsLeft) {
    ASSERT_TRUE(fs::exists(testkit::codex_binary())) << "run scripts/setup: " << testkit::codex_binary();
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    testkit::write_file(home.codex_home() / "config.toml",
                        "model = \"gpt-5.5\"\r\n[mcp_servers.\"legacy\"]\r\n"
                        "command = \"/usr/bin/legacy\"\r\n");
    const std::string odd_command = "/opt/Tools Grüße/\"run\" \\bin\\ 工具";
    const std::vector<std::string> odd_args = {"--name=a b", "say \"hi\"", "back\\slash",
                                               "ünï 🙂", "",           "tab\there"};
    ASSERT_TRUE(codex_config::add_mcp_server("odd", odd_command, odd_args));
    ASSERT_TRUE(codex_config::add_mcp_server("plain_1", "node", {"server.js"}));
    ASSERT_TRUE(codex_config::add_mcp_server("gone", "gone", {}));
    ASSERT_TRUE(codex_config::add_mcp_server("denied", "denied", {"x"}));
    ASSERT_TRUE(codex_config::remove_mcp_server("gone"));
    codex_config::enforce_mcp_deny({"denied", "absent"});

    std::vector<Listed> listed;
    for (const auto& server : codex_json(home, {"mcp", "list", "--json"})) {
        const auto& transport = server["transport"];
        listed.push_back({server.value("name", ""), transport.value("command", ""),
                          transport.value("args", std::vector<std::string>())});
    }
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    EXPECT_THAT(listed, ElementsAre(Listed{"legacy", "/usr/bin/legacy", {}}, Listed{"odd", odd_command, odd_args},
                                    Listed{"plain_1", "node", {"server.js"}}));
}

TEST(PluginsCodex, TheSnapshotFolderIsAMarketplaceCodexReads) {
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    json::Map plugins = json::Map::array();
    for (const char* name : {"notes", "Docs.v2", "a_b-c"})
        plugins.push_back(
            {{"name", name},
             {"description", "kept as sent"},
             {"source", {{"source", "url"}, {"url", std::string("https://git.invalid/") + name + ".git"}}}});
    const std::string manifest =
        json::dump_pretty(json::Map{{"name", "quarn-curated"}, {"owner", {{"name", "IT"}}}, {"plugins", plugins}});
    auto snapshot = plugin_integrity::materialize_curated_snapshot(home.codex_home(), manifest);
    ASSERT_TRUE(snapshot) << snapshot.error();
    testkit::write_file(home.codex_home() / "config.toml",
                        "[marketplaces.quarn-curated]\nsource_type = \"local\"\nsource = " +
                            codex_config::toml_str(snapshot->root.string()) + "\n");

    std::vector<std::string> offered;
    auto list = codex_json(home, {"plugin", "list", "--available", "--json"});
    for (const auto& plugin : list.value("available", json::Map::array())) {
        EXPECT_EQ(plugin.value("marketplaceName", ""), "quarn-curated");
        offered.push_back(plugin.value("name", ""));
    }
    std::sort(offered.begin(), offered.end());
    EXPECT_THAT(offered, ElementsAreArray(snapshot->plugins)) << json::dump(list);
}

TEST(PluginsCodex, AppServerListsTheAutomationSkill) {
    ASSERT_TRUE(testkit::enter_private_network());
    testkit::TempHome home;
    codex_config::write_automation_skill_for(home.codex_home(), home.root() / "Quarn App" / "quarn-automation");
    fs::create_directories(home.root() / "work");

    testkit::CodexAppServer codex(home);
    auto answer = codex.request(
        "skills/list", json::Map{{"cwds", json::Map::array({(home.root() / "work").string()})}, {"forceReload", true}});
    ASSERT_TRUE(answer) << answer.error();
    std::vector<std::pair<std::string, std::string>> skills;
    for (const auto& entry : answer->value("data", json::Map::array())) {
        for (const auto& error : entry.value("errors", json::Map::array())) ADD_FAILURE() << json::dump(error);
        for (const auto& skill : entry.value("skills", json::Map::array()))
            skills.emplace_back(skill.value("name", ""), skill.value("path", ""));
    }
    EXPECT_THAT(skills, Contains(Pair("automation", (home.codex_home() / "skills/automation/SKILL.md").string())))
        << json::dump(*answer) << codex.error_output();
}
